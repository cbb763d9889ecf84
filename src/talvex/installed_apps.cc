#include "installed_apps.h"

#include <dirent.h>

#include <cstring>
#include <memory>

#include "path_text.h"
#include "unicode_text.h"

namespace talvex {
namespace {

constexpr std::string_view kSuffix = ".AppImage";

// ".appimage" in any letter case.
bool ends_with_appimage(std::string_view name) {
  constexpr std::string_view kLower = ".appimage";
  if (name.size() < kLower.size()) return false;
  const std::string_view tail = name.substr(name.size() - kLower.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kLower[i]) return false;
  }
  return true;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<std::filesystem::path> applications_folder() {
  const auto home = shell::env_utf8("HOME");
  if (!home) return std::nullopt;
  return std::filesystem::path(*home) / kApplicationsFolder;
}

std::string app_name(std::string_view file_name) {
  while (file_name.ends_with(kSuffix)) file_name.remove_suffix(kSuffix.size());
  return std::string(file_name);
}

std::string app_version(std::string_view file_name) {
  std::size_t start = 0;
  while (start <= file_name.size()) {
    std::size_t stop = start;
    while (stop < file_name.size() && ((file_name[stop] >= '0' && file_name[stop] <= '9') || file_name[stop] == '.')) {
      ++stop;
    }
    const std::string_view piece = file_name.substr(start, stop - start);
    if (!piece.empty() && piece.front() != '.' && piece.find('.') != std::string_view::npos) {
      const std::size_t last = piece.find_last_not_of('.');
      return std::string(piece.substr(0, last + 1));
    }
    start = stop + 1;  // past the cutting character
  }
  return {};
}

std::vector<InstalledApp> list_installed_apps(const std::filesystem::path& folder) {
  std::vector<InstalledApp> apps;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return apps;
  // A read error ends the listing like its end does: what was read is kept.
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string name = utf8_lossy(entry->d_name);
    if (!ends_with_appimage(name)) continue;
    InstalledApp app;
    app.location = path_text(folder / entry->d_name);
    app.name = app_name(name);
    app.version = app_version(name);
    app.key = std::move(name);
    apps.push_back(std::move(app));
  }
  return apps;
}

std::vector<InstalledApp> list_installed_apps_task() {
  const auto folder = applications_folder();
  if (!folder) return {};
  return list_installed_apps(*folder);
}

host::Json installed_app_json(const InstalledApp& app) {
  return {{"key", app.key}, {"location", app.location}, {"name", app.name}, {"version", app.version}};
}

}  // namespace talvex
