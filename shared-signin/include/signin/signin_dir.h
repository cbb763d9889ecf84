// Where the desktop programs of one user keep their shared lock and marker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace signin {

// Low 32 bits of the 64-bit FNV-1a hash of the bytes.
std::uint32_t fnv1a_low32(std::string_view bytes);

// MORVA_SIGNIN_DIR when set and not empty; otherwise XDG_RUNTIME_DIR (or the
// temporary directory) joined with "morva-signin-" and the hash of HOME in
// eight lower-case hex digits. Touches no file.
std::filesystem::path signin_dir();

}  // namespace signin
