/*
 * Tests path segments for dot and drive-letter spellings, and drops the last segment of a path,
 * where the drive-letter test decides whether a lone segment stays.
 */
#include "path_rules.h"

#include "unicode_text.h"

namespace url::detail {
namespace {

// lower must already be in lower case, since only text is folded: "%2E" matches "%2e", not the
// reverse.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view text) {
  if (text.size() < 2) return false;
  if (!is_ascii_alpha(text[0]) || (text[1] != U':' && text[1] != U'|')) return false;
  // "C:" and "C:/x" pass, while "C:x" fails on its third character.
  if (text.size() == 2) return true;
  const char32_t third = text[2];
  return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

void shorten_path(std::vector<std::string>& path, std::string_view scheme) {
  // Only the ':' form is kept, so a lone "C|" is popped like an ordinary segment. An empty path
  // stays empty.
  if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

}  // namespace url::detail
