#include "host/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace host {
namespace {

std::optional<std::string> home_from_password_database() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
  }
}

}  // namespace

std::string webview_data_dir(std::string_view identifier, const std::optional<std::string>& xdg_data_home,
                             const std::string& home) {
  // An empty XDG_DATA_HOME counts as unset, as the base-directory rules say.
  std::string base = xdg_data_home && !xdg_data_home->empty() ? *xdg_data_home : home + "/.local/share";
  if (!base.empty() && base.back() != '/') base.push_back('/');
  base.append(identifier);
  return base;
}

std::optional<std::string> user_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  return home_from_password_database();
}

Result<std::string> webview_data_dir(std::string_view identifier) {
  if (const char* value = std::getenv("XDG_DATA_HOME"); value && *value) {
    return webview_data_dir(identifier, std::string(value), "");
  }
  const auto home = user_home_dir();
  if (!home) return Error{"cannot find the user's home directory for the webview data", ErrorKind::Io};
  return webview_data_dir(identifier, std::nullopt, *home);
}

}  // namespace host
