// IPv4 and IPv6 address parsing and serialisation for the host parser.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing empty label)
// is a number, which sends the host to the IPv4 parser.
bool ends_in_number(std::string_view ascii_domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// input is the text between '[' and ']'.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Without the brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace url::detail
