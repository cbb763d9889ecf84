// The programs installed from the catalogue: the AppImages in the
// "Applications" folder of the home directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.h"

namespace talvex {

inline constexpr std::string_view kApplicationsFolder = "Applications";

// HOME/Applications; none when HOME is unset or not UTF-8.
std::optional<std::filesystem::path> applications_folder();

struct InstalledApp {
  std::string key;       // the file name
  std::string name;      // the file name without its trailing ".AppImage"s
  std::string version;   // see app_version; may be empty
  std::string location;  // the folder joined with the file name
};

// The file name with ".AppImage" (this letter case only) taken off its end
// as often as it ends with it.
std::string app_name(std::string_view file_name);

// The first run of digits and dots in the file name that begins with a digit
// and holds a dot, without dots at its ends; empty when there is none.
std::string app_version(std::string_view file_name);

// The entries of `folder` whose names end with ".appimage" in any letter
// case, in the order the system lists them; empty when it cannot be read.
std::vector<InstalledApp> list_installed_apps(const std::filesystem::path& folder);

// The blocking part of the listing: the home directory's folder, or nothing.
std::vector<InstalledApp> list_installed_apps_task();

// {"key", "location", "name", "version"}.
host::Json installed_app_json(const InstalledApp& app);

}  // namespace talvex
