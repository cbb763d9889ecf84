// File-system paths as text for pages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvex {

// The bytes as UTF-8 text: every maximal ill-formed subsequence becomes one
// U+FFFD.
std::string utf8_lossy(std::string_view bytes);

inline std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace talvex
