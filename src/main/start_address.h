// Which address the main window starts from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The first argument exactly as given when it is an https address on the
// panel address's host (the port is not compared); else the panel address.
std::string choose_start_url(std::optional<std::string_view> first_argument, std::string_view panel_address);

}  // namespace shell
