// The texts with which a command call is refused.
#pragma once

#include <string>
#include <string_view>

namespace host::acl {

// No grant covers the call; `command` is the name as requested.
std::string not_allowed_by_acl(std::string_view command);

// A core command names no core plugin.
std::string plugin_not_found(std::string_view plugin);

// Granted, but no handler knows the command.
std::string command_not_found(std::string_view command);

}  // namespace host::acl
