/*
 * Validates and trims UTF-8 text, with one decoder behind both jobs. is_valid_utf8 walks forward
 * until a sequence fails to decode, while trim_unicode_space decodes from both ends. Trimming does
 * not report malformed bytes, it just stops at them, so text should be validated first.
 */
#include "net/unicode_text.h"

#include <cstddef>
#include <cstdint>

namespace signin::text {
namespace {

// Decodes one code point at `at`; returns its length, 0 when malformed.
std::size_t decode_at(std::string_view s, std::size_t at, char32_t& cp) {
  // The caller keeps `at` below s.size(); this read is not checked.
  const auto b0 = static_cast<unsigned char>(s[at]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest value that needs this length. It exposes overlong forms: C0 80 decodes
    // to 0, which is below 0x80.
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (at + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  char32_t cp = 0;
  while (at < bytes.size()) {
    const std::size_t len = decode_at(bytes, at, cp);
    if (len == 0) return false;
    at += len;
  }
  return true;
}

// The result is a view into the caller's bytes, empty when all of the text is white space.
std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  char32_t cp = 0;
  while (begin < text.size()) {
    const std::size_t len = decode_at(text, begin, cp);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::size_t len = decode_at(text, start, cp);
    // The code point must end exactly at `end`: U+3000 is E3 80 80, so `start` steps back two
    // bytes and the length 3 matches.
    if (len != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace signin::text
