#include "base64.h"

#include <array>

namespace talvex {
namespace {

constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> make_symbols() {
  std::array<std::uint8_t, 256> symbols{};
  symbols.fill(kBad);
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    symbols[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (const char c : {'\t', '\n', '\r', ' '}) symbols[static_cast<unsigned char>(c)] = kSkip;
  return symbols;
}

constexpr std::array<std::uint8_t, 256> kSymbols = make_symbols();

}  // namespace

host::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;  // the low 16 bits of the accumulator count
  unsigned pending = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::uint8_t value = kSymbols[static_cast<unsigned char>(c)];
    if (value == kSkip) continue;
    if (value == kBad) return host::Error{"bad base64"};
    bits = ((bits << 6) | value) & 0xFFFFu;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> pending));
    }
  }
  return out;
}

}  // namespace talvex
