/*
 * Decides which code points must be escaped in a given part of a URL, writes those escapes and
 * undoes them. The sets are nested predicates, so a character added to a small set also reaches
 * the sets built on it. Encoding goes through UTF-8 and escapes byte by byte, while decoding works
 * on raw bytes and does not check that the result is UTF-8.
 */
#include "percent_encode.h"

#include <array>

#include "unicode_text.h"

namespace url::detail {
namespace {

// The upper bound takes in DEL and everything beyond ASCII. The other sets build on this one, so a
// code point left unescaped is printable ASCII.
bool in_c0_control_set(char32_t c) { return c <= 0x1F || c > 0x7E; }

bool in_fragment_set(char32_t c) {
  return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
}

bool in_query_set(char32_t c) {
  return in_c0_control_set(c) || c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
}

bool in_special_query_set(char32_t c) { return in_query_set(c) || c == U'\''; }

bool in_path_set(char32_t c) {
  return in_query_set(c) || c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}';
}

bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
         (c >= U'[' && c <= U'^') || c == U'|';
}

bool in_component_set(char32_t c) {
  return in_userinfo_set(c) || (c >= U'$' && c <= U'&') || c == U'+' || c == U',';
}

}  // namespace

bool in_encode_set(char32_t code_point, EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control: return in_c0_control_set(code_point);
    case EncodeSet::kFragment: return in_fragment_set(code_point);
    case EncodeSet::kQuery: return in_query_set(code_point);
    case EncodeSet::kSpecialQuery: return in_special_query_set(code_point);
    case EncodeSet::kPath: return in_path_set(code_point);
    case EncodeSet::kUserinfo: return in_userinfo_set(code_point);
    case EncodeSet::kComponent: return in_component_set(code_point);
  }
  // Reached only by a value outside the enumerators, which then gets escaped.
  return true;
}

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  if (!in_encode_set(code_point, set)) {
    // The narrowing loses nothing, because each set contains all code points above 0x7E.
    out.push_back(static_cast<char>(code_point));
    return;
  }
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  // One code point may give several escapes: U+00E9 becomes the bytes C3 A9 and is written as
  // "%C3%A9".
  std::string bytes;
  append_utf8(bytes, code_point);
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    out.push_back('%');
    out.push_back(kHex[byte >> 4U]);
    out.push_back(kHex[byte & 0x0FU]);
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char ch = input[i];
    // Both digits must lie inside the input, so a trailing "%4" is copied unchanged.
    if (ch == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      const unsigned value = hex_value(static_cast<unsigned char>(input[i + 1])) * 16U +
                             hex_value(static_cast<unsigned char>(input[i + 2]));
      out.push_back(static_cast<char>(value));
      // Skipping the digits makes this a single pass: "%2541" yields "%41", not "A".
      i += 2;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace url::detail
