#include <cstdio>
#include <utility>

#include "ip_address.h"
#include "unicode_text.h"

namespace url::detail {
namespace {

constexpr char32_t kEnd = 0xFFFFFFFFU;

class Ipv6Reader {
 public:
  explicit Ipv6Reader(std::string_view input) : input_(input) {}
  char32_t current() const { return at(pointer_); }
  char32_t next() const { return at(pointer_ + 1); }
  void advance(std::size_t count = 1) { pointer_ += count; }
  void retreat(std::size_t count) { pointer_ -= count; }

 private:
  char32_t at(std::size_t index) const {
    return index < input_.size() ? static_cast<unsigned char>(input_[index]) : kEnd;
  }
  std::string_view input_;
  std::size_t pointer_ = 0;
};

// Reads the dotted IPv4 tail of an IPv6 address into address[piece_index..].
bool read_ipv4_tail(Ipv6Reader& reader, Ipv6Address& address, std::size_t& piece_index) {
  if (piece_index > 6) return false;
  int numbers_seen = 0;
  while (reader.current() != kEnd) {
    if (numbers_seen > 0) {
      if (reader.current() == U'.' && numbers_seen < 4) {
        reader.advance();
      } else {
        return false;
      }
    }
    if (!is_ascii_digit(reader.current())) return false;
    std::optional<unsigned> ipv4_piece;
    while (is_ascii_digit(reader.current())) {
      const auto number = static_cast<unsigned>(reader.current() - U'0');
      if (!ipv4_piece) {
        ipv4_piece = number;
      } else if (*ipv4_piece == 0) {
        return false;
      } else {
        *ipv4_piece = *ipv4_piece * 10 + number;
      }
      if (*ipv4_piece > 255) return false;
      reader.advance();
    }
    address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100U + *ipv4_piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
  }
  return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  Ipv6Reader reader(input);

  if (reader.current() == U':') {
    if (reader.next() != U':') return std::nullopt;
    reader.advance(2);
    ++piece_index;
    compress = piece_index;
  }
  while (reader.current() != kEnd) {
    if (piece_index == 8) return std::nullopt;
    if (reader.current() == U':') {
      if (compress) return std::nullopt;
      reader.advance();
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(reader.current())) {
      value = value * 0x10U + hex_value(reader.current());
      reader.advance();
      ++length;
    }
    if (reader.current() == U'.') {
      if (length == 0) return std::nullopt;
      reader.retreat(length);
      if (!read_ipv4_tail(reader, address, piece_index)) return std::nullopt;
      break;
    }
    if (reader.current() == U':') {
      reader.advance();
      if (reader.current() == kEnd) return std::nullopt;
    } else if (reader.current() != kEnd) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < address.size();) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < address.size() && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress && *compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(address[i]));
    out += piece;
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace url::detail
