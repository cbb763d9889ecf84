// Where webviews keep cookies and web storage for the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// `identifier` under XDG_DATA_HOME when set, else under HOME/.local/share.
std::string webview_data_dir(std::string_view identifier,
                             const std::optional<std::string>& xdg_data_home,
                             const std::string& home);

// The same, read from the process environment.
std::string webview_data_dir(std::string_view identifier);

}  // namespace host
