// quote_text: the literal it writes always reads back, in strict code, as the
// input (malformed UTF-8 as U+FFFD, one for each maximal ill-formed
// subsequence), and holds no raw character that ends a line or a literal
// early, nor invisible ones.
//
// The oracle is a decoder of strict-mode double-quoted string literals
// (ECMAScript's StringLiteral: the single escapes, \0 not before a digit,
// \xHH, \uHHHH, \u{...}, line continuations, and no legacy octal or \8 \9),
// here rather than JavaScriptCore: a script engine per run would cost more
// than the function it checks.
#include <unicode/uchar.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "utf8.h"
#include "quote_text.h"

namespace {

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

bool is_line_terminator(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// Reads one strict-mode string literal that must span all of `literal` (valid
// UTF-8): its value as UTF-8, or an error text.
struct Read {
  std::optional<std::string> value;
  std::string error;
};

Read read_literal(std::string_view literal) {
  std::u32string source;
  for (std::size_t at = 0; at < literal.size();) {
    const fuzz::Decoded decoded = fuzz::next_code_point(literal, at);
    source += decoded.c;
    at += decoded.length;
  }
  if (source.size() < 2 || source.front() != U'"') return {std::nullopt, "no opening quote"};
  std::u16string units;
  auto push = [&units](char32_t c) {
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  };
  std::size_t i = 1;
  auto hex = [&](std::size_t count) -> std::optional<char32_t> {
    char32_t value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (i >= source.size() || hex_digit(source[i]) < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(hex_digit(source[i++]));
    }
    return value;
  };
  while (true) {
    if (i >= source.size()) return {std::nullopt, "unterminated"};
    const char32_t c = source[i++];
    if (c == U'"') break;
    if (c == 0x0A || c == 0x0D) return {std::nullopt, "raw line terminator"};
    if (c != U'\\') {
      push(c);
      continue;
    }
    if (i >= source.size()) return {std::nullopt, "unterminated escape"};
    const char32_t e = source[i++];
    switch (e) {
      case U'b': push(0x08); continue;
      case U'f': push(0x0C); continue;
      case U'n': push(0x0A); continue;
      case U'r': push(0x0D); continue;
      case U't': push(0x09); continue;
      case U'v': push(0x0B); continue;
      case U'"': case U'\'': case U'\\': push(e); continue;
      default: break;
    }
    if (e == U'0') {
      if (i < source.size() && source[i] >= U'0' && source[i] <= U'9') return {std::nullopt, "octal escape"};
      push(0);
    } else if (e >= U'1' && e <= U'9') {
      return {std::nullopt, "octal or \\8 \\9 escape"};
    } else if (e == U'x') {
      const auto value = hex(2);
      if (!value) return {std::nullopt, "bad \\x escape"};
      push(*value);
    } else if (e == U'u') {
      if (i < source.size() && source[i] == U'{') {
        ++i;
        char32_t value = 0;
        std::size_t digits = 0;
        while (i < source.size() && hex_digit(source[i]) >= 0) {
          value = value * 16 + static_cast<char32_t>(hex_digit(source[i++]));
          if (value > 0x10FFFF) return {std::nullopt, "\\u{} above U+10FFFF"};
          ++digits;
        }
        if (digits == 0 || i >= source.size() || source[i] != U'}') return {std::nullopt, "bad \\u{} escape"};
        ++i;
        push(value);
      } else {
        const auto value = hex(4);
        if (!value) return {std::nullopt, "bad \\u escape"};
        push(*value);
      }
    } else if (is_line_terminator(e)) {
      if (e == 0x0D && i < source.size() && source[i] == 0x0A) ++i;  // a line continuation: nothing
    } else {
      push(e);  // a non-escape character stands for itself
    }
  }
  if (i != source.size()) return {std::nullopt, "text after the closing quote"};

  std::string out;
  for (std::size_t k = 0; k < units.size(); ++k) {
    char32_t c = units[k];
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return {std::nullopt, "lone surrogate"};
    }
    fuzz::append_utf8(out, c);
  }
  return {out, {}};
}

// A character that must not stand raw in the literal: it would end the line
// or the literal, or not show.
bool must_be_escaped(char32_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR: case U_UNASSIGNED: case U_SURROGATE:
      return true;
    case U_SPACE_SEPARATOR:
      return c != 0x20;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::string literal = shell::quote_text(input);
  FUZZ_CHECK(fuzz::is_valid_utf8(literal), "input " + fuzz::shown(input) + " gave " + fuzz::shown(literal));

  for (std::size_t at = 1; at + 1 < literal.size();) {
    const fuzz::Decoded decoded = fuzz::next_code_point(literal, at);
    FUZZ_CHECK(!must_be_escaped(decoded.c), "input " + fuzz::shown(input) + " gave the raw U+" +
                                                std::to_string(decoded.c) + " in " + fuzz::shown(literal));
    at += decoded.length;
  }

  const Read read = read_literal(literal);
  FUZZ_CHECK(read.value.has_value(), "input " + fuzz::shown(input) + " gave " + fuzz::shown(literal) +
                                         ", which does not read: " + read.error);
  const std::string expected = fuzz::lossy_utf8(input);
  FUZZ_CHECK(*read.value == expected, "input " + fuzz::shown(input) + " gave " + fuzz::shown(literal) +
                                          ", which reads as " + fuzz::shown(*read.value));
  return 0;
}
