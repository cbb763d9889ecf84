#include "install_rules.h"

#include <string>

namespace talvex {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

bool download_complete(std::optional<std::uint64_t> size, std::uint64_t total, std::uint64_t received) {
  return size && *size > 0 && *size == received && (total == 0 || total == received);
}

std::optional<std::string_view> update_size_problem(std::optional<std::uint64_t> size, std::uint64_t total,
                                                    std::uint64_t received) {
  if (!size || *size == 0 || *size != received) return "incomplete download";
  if (total != 0 && total != received) return "size mismatch";
  return std::nullopt;
}

PackageKind package_kind(std::string_view download_path, std::string_view kind) {
  const std::string path = ascii_lower(download_path);
  if (path.ends_with(".appimage") || ascii_lower(kind) == "appimage") return PackageKind::AppImage;
  if (path.ends_with(".deb")) return PackageKind::Debian;
  return PackageKind::Unknown;
}

UpdateStart update_start(std::string_view file_name) {
  const std::string name = ascii_lower(file_name);
  if (name.ends_with(".exe") || name.ends_with(".msi")) return UpdateStart::WindowsInstaller;
  if (name.ends_with(".appimage")) return UpdateStart::AppImage;
  return UpdateStart::Opener;
}

}  // namespace talvex
