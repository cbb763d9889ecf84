#include "wildcard.h"

#include <cstddef>

namespace host::acl::detail {
namespace {

// Length of the UTF-8 sequence that starts at text[at] (1 for stray bytes).
std::size_t code_point_length(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0u) == 0x80u) {
    ++length;
  }
  return length;
}

}  // namespace

WildPattern wild_pattern(std::string_view text, bool any_one) {
  WildPattern pattern;
  pattern.reserve(text.size());
  for (char c : text) {
    if (c == '*') {
      pattern.push_back({WildKind::AnyRun});
    } else if (any_one && c == '?') {
      pattern.push_back({WildKind::AnyOne});
    } else {
      pattern.push_back({WildKind::Literal, c});
    }
  }
  return pattern;
}

// Greedy matching with a single backtrack point: the last "any run" element
// is widened by one character whenever the elements after it fail.
bool wild_match(const WildPattern& pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  bool have_star = false;
  std::size_t star_p = 0;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const WildElement& element = pattern[p];
      if (element.kind == WildKind::AnyRun) {
        have_star = true;
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (element.kind == WildKind::AnyOne) {
        t += code_point_length(text, t);
        ++p;
        continue;
      }
      if (element.byte == text[t]) {
        ++t;
        ++p;
        continue;
      }
    }
    if (!have_star) return false;
    star_t += code_point_length(text, star_t);
    t = star_t;
    p = star_p;
  }
  while (p < pattern.size() && pattern[p].kind == WildKind::AnyRun) ++p;
  return p == pattern.size();
}

}  // namespace host::acl::detail
