// decode_base64 against a reference of its rules, symbol by symbol: the
// standard alphabet; tab, line feed, carriage return and space skipped; the
// first "=" ends the text (padding optional, what follows unread); any other
// byte fails with "bad base64"; the bits of an incomplete group are dropped.
// Text that the standard encoder wrote decodes to its bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base64.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::optional<std::vector<std::uint8_t>> reference_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

std::string encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{data[i + 2]} : 0);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::string shown(const host::Result<std::vector<std::uint8_t>>& result) {
  if (!result) return "error " + fuzz::shown(result.error().message);
  return std::to_string(result.value().size()) + " bytes " +
         fuzz::shown(std::string_view(reinterpret_cast<const char*>(result.value().data()), result.value().size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto decoded = talvex::decode_base64(text);
  const auto expected = reference_decode(text);
  if (expected) {
    FUZZ_CHECK(decoded && decoded.value() == *expected, "text " + fuzz::shown(text) + " gave " + shown(decoded));
  } else {
    FUZZ_CHECK(!decoded && decoded.error().message == "bad base64",
               "text " + fuzz::shown(text) + " gave " + shown(decoded));
  }

  const std::string encoded = encode(data, size);
  const auto round = talvex::decode_base64(encoded);
  FUZZ_CHECK(round && round.value() == std::vector<std::uint8_t>(data, data + size),
             "the encoding " + fuzz::shown(encoded) + " gave " + shown(round));
  return 0;
}
