/*
 * Converts between UTF-8 bytes and code points, and counts code points without decoding. Decoding
 * accepts any bytes, because malformed input turns into U+FFFD instead of an error. The encoder
 * and the counter do no such checking and rely on valid input.
 */
#include "unicode_text.h"

#include <cstdint>

namespace url::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  // Each code point uses up at least one byte, so this capacity is enough.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80U) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Expected length and the allowed range of the second byte (this
    // rejects overlong forms, surrogates and values above U+10FFFF).
    std::size_t length = 0;
    unsigned char second_low = 0x80U;
    unsigned char second_high = 0xBFU;
    char32_t value = 0;
    if (lead >= 0xC2U && lead <= 0xDFU) {
      length = 2;
      value = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
      length = 3;
      value = lead & 0x0FU;
      // E0 80 would start an overlong form, so the second byte must be at least A0. The other
      // narrowed bounds work the same way; ED A0, for instance, would start a surrogate.
      if (lead == 0xE0U) second_low = 0xA0U;
      if (lead == 0xEDU) second_high = 0x9FU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
      length = 4;
      value = lead & 0x07U;
      if (lead == 0xF0U) second_low = 0x90U;
      if (lead == 0xF4U) second_high = 0x8FU;
    } else {
      // Covers stray continuation bytes, C0, C1 and F5 upwards, none of which can start a
      // sequence.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t consumed = 1;
    bool complete = true;
    for (; consumed < length; ++consumed) {
      if (i + consumed >= bytes.size()) {
        complete = false;
        break;
      }
      const auto byte = static_cast<unsigned char>(bytes[i + consumed]);
      const unsigned char low = consumed == 1 ? second_low : 0x80U;
      const unsigned char high = consumed == 1 ? second_high : 0xBFU;
      if (byte < low || byte > high) {
        complete = false;
        break;
      }
      value = (value << 6U) | (byte & 0x3FU);
    }
    out.push_back(complete ? value : kReplacement);
    // The byte that broke the sequence is not consumed and is read again as a lead. E2 82 41 thus
    // gives U+FFFD and then "A".
    i += consumed;
  }
  return out;
}

// code_point must not exceed U+10FFFF, the most that the four-byte form is meant for.
void append_utf8(std::string& out, char32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80U) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800U) {
    out.push_back(static_cast<char>(0xC0U | (cp >> 6U)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else if (cp < 0x10000U) {
    // U+20AC splits into 2, 02 and 2C, giving E2 82 AC.
    out.push_back(static_cast<char>(0xE0U | (cp >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (cp >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
  }
}

std::size_t count_code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (const char ch : utf8) {
    // Every sequence has exactly one byte that is not a continuation, so counting those bytes
    // counts code points.
    if (!is_continuation(static_cast<unsigned char>(ch))) ++count;
  }
  return count;
}

}  // namespace url::detail
