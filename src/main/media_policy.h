// The main window's media features and its permission policy: location and
// camera or microphone only while the top-level page is on the allowed host
// (the start address's), every other request refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"
#include "host/window_handle.h"

namespace shell {

// The host of the start address as the URL parser writes it; none when the
// address does not parse or has no host.
std::optional<std::string> allowed_media_host(std::string_view start_url);

host::PermissionDecision decide_permission(const host::PermissionRequest& request,
                                           const std::optional<std::string>& allowed_host);

// Turns on WebRTC and media streams, and when the start address begins with
// "http" installs the permission policy. Main thread, once the window exists.
host::Status apply_media_policy(const host::WindowHandle& window, std::string_view start_url);

}  // namespace shell
