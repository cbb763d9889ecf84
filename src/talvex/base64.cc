#include "base64.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>

namespace talvex {
namespace {

constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kBad = 0xFF;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::uint8_t, 256> make_symbols() {
  std::array<std::uint8_t, 256> symbols{};
  symbols.fill(kBad);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    symbols[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (const char c : {'\t', '\n', '\r', ' '}) symbols[static_cast<unsigned char>(c)] = kSkip;
  return symbols;
}

constexpr std::array<std::uint8_t, 256> kSymbols = make_symbols();

// A symbol's 6 bits already shifted to their place in a group of four; any
// byte that is not a symbol (blanks and "=" included) sets bit 24.
constexpr std::uint32_t kNotSymbol = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_placed(unsigned shift) {
  std::array<std::uint32_t, 256> placed{};
  for (std::size_t c = 0; c < 256; ++c) {
    placed[c] = kSymbols[c] < 64 ? std::uint32_t{kSymbols[c]} << shift : kNotSymbol;
  }
  return placed;
}

constexpr std::array<std::uint32_t, 256> kPlaced0 = make_placed(18);
constexpr std::array<std::uint32_t, 256> kPlaced1 = make_placed(12);
constexpr std::array<std::uint32_t, 256> kPlaced2 = make_placed(6);
constexpr std::array<std::uint32_t, 256> kPlaced3 = make_placed(0);

// Asks for huge pages under the whole 2 MiB pages of a large, still untouched
// buffer: filling tens of MiB then costs a few faults instead of thousands.
// Only advice; where it is not taken nothing changes.
void advise_huge_pages(void* buffer, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto first = (reinterpret_cast<std::uintptr_t>(buffer) + kHugePage - 1) & ~(kHugePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

host::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Sized once to the most it can hold, written through a pointer and cut
  // to what was written at the end; it never grows.
  const std::size_t most = text.size() / 4 * 3 + 3;
  out.reserve(most);
  advise_huge_pages(out.data(), most);
  out.resize(most);
  std::uint8_t* const begin = out.data();
  std::uint8_t* next = begin;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();

  std::uint32_t bits = 0;  // the low 16 bits of the accumulator count
  unsigned pending = 0;
  while (in != end) {
    // Between groups, four symbols in a row make three bytes at once: the
    // same bytes as the accumulator below gives them.
    if (pending == 0) {
      while (end - in >= 4) {
        const std::uint32_t group = kPlaced0[in[0]] | kPlaced1[in[1]] | kPlaced2[in[2]] | kPlaced3[in[3]];
        if (group & kNotSymbol) break;
        next[0] = static_cast<std::uint8_t>(group >> 16);
        next[1] = static_cast<std::uint8_t>(group >> 8);
        next[2] = static_cast<std::uint8_t>(group);
        next += 3;
        in += 4;
      }
      if (in == end) break;
    }
    const unsigned char c = *in++;
    if (c == '=') break;
    const std::uint8_t value = kSymbols[c];
    if (value == kSkip) continue;
    if (value == kBad) return host::Error{"bad base64"};
    bits = ((bits << 6) | value) & 0xFFFFu;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      *next++ = static_cast<std::uint8_t>(bits >> pending);
    }
  }
  out.resize(static_cast<std::size_t>(next - begin));
  return out;
}

}  // namespace talvex
