// The strict reader of stored record texts. It accepts exactly one JSON value
// (an object, or the array form) with only JSON white space around it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "net/unicode_text.h"
#include "signin/record.h"

namespace signin {
namespace {

// Bounds the recursion of skip_value, so deeply nested input is refused before it can exhaust the
// stack. The record itself is level 1 and its unknown values start at level 2; a container at
// level 128 is read and one at level 129 is refused.
constexpr int kMaxDepth = 128;

// Sign and magnitude are kept apart because the magnitude of INT64_MIN, 2^63, does not fit in a
// positive int64.
struct Integer {
  bool negative = false;
  std::uint64_t magnitude = 0;
  bool overflow = false;  // more than 64 bits of magnitude
};

// A one-pass cursor over the text: pos_ moves forward and is never put back. A failed read may
// leave pos_ inside a token and its output half filled, so a failure must end the whole parse, as
// it does in both record forms.
class StrictReader {
 public:
  explicit StrictReader(std::string_view text) : text_(text) {}

  std::optional<SharedRecord> read_record() {
    skip_space();
    std::optional<SharedRecord> record;
    if (peek() == '{') {
      record = read_object_form();
    } else if (peek() == '[') {
      record = read_array_form();
    }
    if (!record) return std::nullopt;
    skip_space();
    // Anything left after the closing bracket makes the whole text invalid, even a second
    // well-formed value.
    if (pos_ != text_.size()) return std::nullopt;
    return record;
  }

 private:
  // A NUL stands for the end of the text. A real NUL byte looks the same, but no branch accepts it
  // as the start of a token, so both lead to a refusal.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool at_end() const { return pos_ >= text_.size(); }

  bool consume(char expected) {
    if (at_end() || text_[pos_] != expected) return false;
    ++pos_;
    return true;
  }

  void skip_space() {
    while (!at_end()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool consume_literal(std::string_view word) {
    // Near the end substr yields a shorter piece, so the comparison fails without reading past the
    // text. What follows the word is left to the caller: in `truex` the `x` is refused where a
    // comma or closing bracket is expected.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool read_hex4(char32_t& out) {
    // Checked once for all four digits, so the loop can index without a test of its own.
    if (pos_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[pos_++]);
      if (digit < 0) return false;
      out = (out << 4) | static_cast<char32_t>(digit);
    }
    return true;
  }

  // The lead byte carries the top bits and the following bytes six bits each: U+00E9 gives 0xC0 |
  // 3 and 0x80 | 0x29, the bytes C3 A9. Surrogates must be ruled out before the call, as
  // read_escape does.
  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool read_escape(std::string& out) {
    if (at_end()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    char32_t cp = 0;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // lone trailing surrogate
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      char32_t low = 0;
      if (!consume('\\') || !consume('u') || !read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  // The input is valid UTF-8 as a whole, so raw bytes are copied as they are.
  bool read_string(std::string& out) {
    // Text is appended to `out`, which is not cleared, so callers pass an empty string.
    if (!consume('"')) return false;
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (!read_escape(out)) return false;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      } else {
        out += c;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // With a null `integer` the digits are checked and passed over but not summed, which is enough
  // for fractions and exponents. At least one digit is required.
  bool read_digits(Integer* integer) {
    const std::size_t start = pos_;
    while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (integer != nullptr && !integer->overflow) {
        const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
        // Tests before multiplying, so the sum cannot wrap. After 1844674407370955161 a digit 5
        // still fits and gives UINT64_MAX, while a digit 6 sets overflow. The remaining digits are
        // still consumed, so an oversized number under an unknown key can be skipped.
        if (integer->magnitude > (UINT64_MAX - digit) / 10) {
          integer->overflow = true;
        } else {
          integer->magnitude = integer->magnitude * 10 + digit;
        }
      }
      ++pos_;
    }
    return pos_ > start;
  }

  // Reads a JSON number; `is_integer` is false for a fraction or exponent form.
  bool read_number(Integer& integer, bool& is_integer) {
    integer = {};
    is_integer = true;
    integer.negative = consume('-');
    // A leading zero ends the integer part: for `01` the value is 0 and the `1` stays behind,
    // where the caller finds no comma or closing bracket and refuses it.
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      read_digits(&integer);
    } else {
      return false;
    }
    if (consume('.')) {
      is_integer = false;
      if (!read_digits(nullptr)) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      is_integer = false;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!read_digits(nullptr)) return false;
    }
    return true;
  }

  std::optional<std::int64_t> read_int64() {
    Integer integer;
    bool is_integer = false;
    // The form counts, not the value: `1.0` and `1e3` are refused although they are whole numbers.
    if (!read_number(integer, is_integer) || !is_integer || integer.overflow) return std::nullopt;
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (integer.negative) {
      if (integer.magnitude > kMaxPositive + 1) return std::nullopt;
      // Handled apart because negating 2^63 as an int64 would overflow.
      if (integer.magnitude == kMaxPositive + 1) return INT64_MIN;
      return -static_cast<std::int64_t>(integer.magnitude);
    }
    if (integer.magnitude > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(integer.magnitude);
  }

  std::optional<std::uint8_t> read_uint8() {
    const auto value = read_int64();
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
  }

  // Skips any well-formed value; `depth` is the nesting level it would open.
  bool skip_value(int depth) {
    const char c = peek();
    if (c == '{' || c == '[') {
      // Tested before the bracket is consumed and before any recursion.
      if (depth > kMaxDepth) return false;
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      skip_space();
      if (consume(close)) return true;
      while (true) {
        if (c == '{') {
          std::string key;
          if (!read_string(key)) return false;
          skip_space();
          if (!consume(':')) return false;
          skip_space();
        }
        if (!skip_value(depth + 1)) return false;
        skip_space();
        if (consume(close)) return true;
        if (!consume(',')) return false;
        // A comma must be followed by another key or value, so a trailing comma as in `[1,]` fails
        // on the next pass.
        skip_space();
      }
    }
    if (c == '"') {
      std::string ignored;
      return read_string(ignored);
    }
    if (c == 't') return consume_literal("true");
    if (c == 'f') return consume_literal("false");
    if (c == 'n') return consume_literal("null");
    Integer ignored;
    bool is_integer = false;
    return read_number(ignored, is_integer);
  }

  // Keys may come in any order and unknown ones are skipped, though their values must be well
  // formed. The version, user id and token are required; a missing updated_at stays 0.
  std::optional<SharedRecord> read_object_form() {
    consume('{');
    SharedRecord record;
    record.updated_at = 0;
    bool has_v = false, has_user = false, has_token = false;
    std::set<std::string> seen;
    skip_space();
    if (!consume('}')) {
      while (true) {
        std::string key;
        if (!read_string(key)) return std::nullopt;
        if (!seen.insert(key).second) return std::nullopt;
        skip_space();
        if (!consume(':')) return std::nullopt;
        skip_space();
        if (key == "v") {
          const auto v = read_uint8();
          if (!v) return std::nullopt;
          record.v = *v;
          has_v = true;
        } else if (key == "user_id") {
          if (!read_string(record.user_id)) return std::nullopt;
          has_user = true;
        } else if (key == "refresh_token") {
          if (!read_string(record.refresh_token)) return std::nullopt;
          has_token = true;
        } else if (key == "updated_at") {
          const auto at = read_int64();
          if (!at) return std::nullopt;
          record.updated_at = *at;
        } else if (!skip_value(2)) {
          return std::nullopt;
        }
        skip_space();
        if (consume('}')) break;
        if (!consume(',')) return std::nullopt;
        skip_space();
      }
    }
    if (!has_v || !has_user || !has_token) return std::nullopt;
    return record;
  }

  // Here position gives the meaning: version, user id, refresh token, then an optional updated_at.
  // A comma after the token must be followed by an integer, and a fifth element is refused.
  std::optional<SharedRecord> read_array_form() {
    consume('[');
    SharedRecord record;
    record.updated_at = 0;
    skip_space();
    const auto v = read_uint8();
    if (!v) return std::nullopt;
    record.v = *v;
    skip_space();
    if (!consume(',')) return std::nullopt;
    skip_space();
    if (!read_string(record.user_id)) return std::nullopt;
    skip_space();
    if (!consume(',')) return std::nullopt;
    skip_space();
    if (!read_string(record.refresh_token)) return std::nullopt;
    skip_space();
    if (consume(',')) {
      skip_space();
      const auto at = read_int64();
      if (!at) return std::nullopt;
      record.updated_at = *at;
      skip_space();
    }
    if (!consume(']')) return std::nullopt;
    return record;
  }

  // Not owned: the caller's text must outlive the reader.
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// Validity of the encoding is settled first, because read_string copies raw bytes unchecked. A
// syntax error, another version and a bad field all give the same empty result, so callers cannot
// tell them apart.
std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  auto record = StrictReader(text).read_record();
  if (!record) return std::nullopt;
  if (record->v != kRecordVersion || !is_valid_user_id(record->user_id) ||
      !is_valid_refresh_token(record->refresh_token)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace signin
