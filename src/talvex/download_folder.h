// The download folders below the shared temporary directory. Whatever lands
// in them is later installed or run, so a folder is used only when it is a
// real folder of this user that nobody else can write to.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/result.h"
#include "unique_fd.h"

namespace talvex {

inline constexpr std::string_view kTalvexFolder = "morva-talvex";
inline constexpr std::string_view kUpdateFolder = "morva-update";

// TMPDIR when it is set, else "/tmp".
std::filesystem::path temp_dir();

// Creates `folder` when it is missing (mode 0700; missing parents as
// mkdir -p) and opens it. Refuses a link, anything but a folder, and a folder
// owned by someone else or writable by group or others.
host::Result<UniqueFd> open_download_folder(const std::filesystem::path& folder);

}  // namespace talvex
