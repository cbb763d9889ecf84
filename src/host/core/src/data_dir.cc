#include "host/data_dir.h"

#include <cstdlib>

namespace host {

std::string webview_data_dir(std::string_view identifier, const std::optional<std::string>& xdg_data_home,
                             const std::string& home) {
  // An empty XDG_DATA_HOME counts as unset, as the base-directory rules say.
  std::string base = xdg_data_home && !xdg_data_home->empty() ? *xdg_data_home : home + "/.local/share";
  if (!base.empty() && base.back() != '/') base.push_back('/');
  base.append(identifier);
  return base;
}

std::string webview_data_dir(std::string_view identifier) {
  std::optional<std::string> xdg;
  if (const char* value = std::getenv("XDG_DATA_HOME")) xdg = value;
  const char* home = std::getenv("HOME");
  return webview_data_dir(identifier, xdg, home ? home : "");
}

}  // namespace host
