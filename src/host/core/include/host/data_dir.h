// Where webviews keep cookies and web storage for the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace host {

// `identifier` under XDG_DATA_HOME when set, else under HOME/.local/share.
std::string webview_data_dir(std::string_view identifier,
                             const std::optional<std::string>& xdg_data_home,
                             const std::string& home);

// The user's home directory: HOME when it is set and not empty, else the home
// directory of the process's user in the password database; nullopt when
// neither gives one.
std::optional<std::string> user_home_dir();

// The same, read from the process environment; an error when XDG_DATA_HOME
// is unset and there is no home directory to fall back on.
Result<std::string> webview_data_dir(std::string_view identifier);

}  // namespace host
