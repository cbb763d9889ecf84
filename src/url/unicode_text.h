// Small helpers for code points and UTF-8 text used throughout the parser.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Decodes UTF-8 as a lenient decoder does: every maximal ill-formed
// subsequence becomes one U+FFFD.
std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of code_point to out.
void append_utf8(std::string& out, char32_t code_point);

// Number of code points in well-formed UTF-8 text.
std::size_t count_code_points(std::string_view utf8);

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_alpha(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 0x20 : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// Value of an ASCII hex digit (caller checks is_ascii_hex_digit first).
constexpr unsigned hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - U'0');
  return static_cast<unsigned>(ascii_lower(c) - U'a') + 10U;
}

}  // namespace url::detail
