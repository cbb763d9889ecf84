// A reference reading of UTF-8 by the table of the Unicode Standard (no
// overlong forms, no surrogates, nothing above U+10FFFF), for the oracles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct Decoded {
  char32_t c;
  std::size_t length;
  bool valid = true;
};

// Decodes the UTF-8 at `at`: the code point and its length, or U+FFFD and the
// length of the maximal ill-formed subsequence (at least 1).
inline Decoded next_code_point(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
  else if (b0 == 0xE0) length = 3, low = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) length = 3;
  else if (b0 == 0xED) length = 3, high = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) length = 3;
  else if (b0 == 0xF0) length = 4, low = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) length = 4;
  else if (b0 == 0xF4) length = 4, high = 0x8F;
  else return {0xFFFD, 1, false};
  char32_t c = b0 & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {0xFFFD, i, false};
    const auto b = static_cast<unsigned char>(text[at + i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return {0xFFFD, i, false};
    c = (c << 6) | (b & 0x3Fu);
  }
  return {c, length};
}

// The text with every maximal ill-formed subsequence as U+FFFD.
inline std::string lossy_utf8(std::string_view input) {
  std::string out;
  for (std::size_t at = 0; at < input.size();) {
    const Decoded decoded = next_code_point(input, at);
    append_utf8(out, decoded.c);
    at += decoded.length;
  }
  return out;
}

inline bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = next_code_point(text, at);
    if (!decoded.valid) return false;
    at += decoded.length;
  }
  return true;
}

}  // namespace fuzz
