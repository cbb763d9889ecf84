// Rules about path segments: dot segments and Windows drive letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace url::detail {

bool is_single_dot_segment(std::string_view segment);
bool is_double_dot_segment(std::string_view segment);

// An ASCII letter followed by ':' or '|'.
bool is_windows_drive_letter(std::string_view text);
// An ASCII letter followed by ':'.
bool is_normalized_windows_drive_letter(std::string_view text);
// text begins with a drive letter that is followed by nothing or by one of
// "/\?#".
bool starts_with_windows_drive_letter(std::u32string_view text);

// Removes the last path segment, keeping a lone drive letter of a file URL.
void shorten_path(std::vector<std::string>& path, std::string_view scheme);

}  // namespace url::detail
