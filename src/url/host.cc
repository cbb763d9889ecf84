// The host parser and the domain-to-ASCII step.
#include <algorithm>

#include "idna.h"
#include "ip_address.h"
#include "percent_encode.h"
#include "unicode_text.h"
#include "url/url.h"

namespace url {
namespace {

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case U' ': case U'#': case U'/': case U':':
    case U'<': case U'>': case U'?': case U'@': case U'[': case U'\\': case U']': case U'^':
    case U'|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
  const std::u32string code_points = detail::decode_utf8(input);
  std::string out;
  for (const char32_t c : code_points) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
    detail::append_percent_encoded(out, c, detail::EncodeSet::kC0Control);
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const bool all_ascii = std::all_of(domain.begin(), domain.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80U; });
  std::string result;
  if (all_ascii) {
    // An ASCII domain is only lower-cased, never rejected by UTS #46.
    result.reserve(domain.size());
    for (const char ch : domain) result.push_back(detail::ascii_lower(ch));
  } else {
    // Re-encode so that ICU only ever sees well-formed UTF-8.
    std::string well_formed;
    for (const char32_t c : detail::decode_utf8(domain)) detail::append_utf8(well_formed, c);
    auto converted = detail::uts46_to_ascii(well_formed);
    if (!converted) return std::nullopt;
    result = std::move(*converted);
  }
  if (result.empty()) return std::nullopt;
  for (const char ch : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  return result;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = detail::parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + detail::serialize_ipv6(*address) + "]";
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::nullopt;

  const std::string decoded = detail::percent_decode(input);
  auto ascii_domain = domain_to_ascii(decoded);
  if (!ascii_domain) return std::nullopt;
  if (detail::ends_in_number(*ascii_domain)) {
    const auto address = detail::parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return detail::serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace url
