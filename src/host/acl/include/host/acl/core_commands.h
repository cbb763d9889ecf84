// Names of core plugin commands in the grant table, and the commands each
// core plugin offers according to its manifest "core:<plugin>".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/acl/manifest.h"

namespace host::acl {

inline constexpr std::string_view kCorePluginPrefix = "plugin:";
inline constexpr std::string_view kCoreManifestPrefix = "core:";

// "plugin:<plugin>|<command>".
std::string core_command_name(std::string_view plugin, std::string_view command);

struct CoreCommand {
  std::string plugin;
  std::string command;  // empty when the name has no "|"
};

// Splits a name beginning "plugin:" at the first "|"; nullopt for any other
// name.
std::optional<CoreCommand> split_core_command(std::string_view name);

// The commands of core plugin `plugin` (as "window"), in byte order: those
// that the manifest "core:<plugin>" has permissions for. Empty when there is
// no such manifest.
std::vector<std::string> core_plugin_commands(const AclMap& manifests, std::string_view plugin);

}  // namespace host::acl
