// The rules an install goes by: whether a download is complete, and what
// kind of package it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talvex {

// A catalogue download is installed only when its file could be examined
// (`size` present), holds something, holds exactly what was received, and
// what was received is what the page announced, if it announced anything.
bool download_complete(std::optional<std::uint64_t> size, std::uint64_t total, std::uint64_t received);

// For the shell's own update: none when the file is fine, else
// "incomplete download" (file missing, empty or not what was received; this
// is checked first) or "size mismatch" (not what the page announced).
std::optional<std::string_view> update_size_problem(std::optional<std::uint64_t> size, std::uint64_t total,
                                                    std::uint64_t received);

enum class PackageKind { AppImage, Debian, Unknown };

// Decided on the letter-case-free form of the whole download path; `kind`
// ("appimage" in any letter case) can only force an AppImage.
PackageKind package_kind(std::string_view download_path, std::string_view kind);

// What the shell's own update is started as, by its file name.
enum class UpdateStart { WindowsInstaller, AppImage, Opener };
UpdateStart update_start(std::string_view file_name);

}  // namespace talvex
