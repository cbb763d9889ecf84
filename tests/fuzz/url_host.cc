// The host parser and domain-to-ASCII (IDNA through ICU) on any bytes.
//
// What must hold:
//   - domain_to_ascii gives non-empty ASCII without upper-case letters or
//     forbidden domain code points, and gives it back unchanged;
//   - a parsed host (domain, IPv4 or IPv6; opaque for non-special schemes)
//     is ASCII and parses to itself;
//   - for well-formed text that holds none of the characters that end or split an
//     authority, "http://" + text + "/" has exactly the host parse_host gives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "utf8.h"
#include "url/url.h"

namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string shown(const std::optional<std::string>& text) { return text ? fuzz::shown(*text) : "failure"; }

void check_domain(std::string_view input) {
  const auto ascii = url::domain_to_ascii(input);
  if (!ascii) return;
  FUZZ_CHECK(!ascii->empty() && is_ascii(*ascii), fuzz::shown(input) + " gave " + fuzz::shown(*ascii));
  for (const char c : *ascii) {
    const bool forbidden = c <= 0x20 || c == 0x7F || (c >= 'A' && c <= 'Z') ||
                           std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
    FUZZ_CHECK(!forbidden, fuzz::shown(input) + " gave " + fuzz::shown(*ascii));
  }
  const auto again = url::domain_to_ascii(*ascii);
  FUZZ_CHECK(again == ascii, fuzz::shown(*ascii) + " of " + fuzz::shown(input) + " gave " + shown(again));
}

void check_host(std::string_view input, bool is_opaque) {
  const auto host = url::parse_host(input, is_opaque);
  if (!host) return;
  FUZZ_CHECK(is_ascii(*host), fuzz::shown(input) + " gave " + fuzz::shown(*host));
  const auto again = url::parse_host(*host, is_opaque);
  FUZZ_CHECK(again == host, std::string(is_opaque ? "opaque " : "") + "host " + fuzz::shown(*host) + " of " +
                                fuzz::shown(input) + " gave " + shown(again));
}

// Whether the URL parser hands `text`, unchanged and whole, to the host parser
// of a special URL "http://" + text + "/".
bool is_plain_authority(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || std::string_view("/?#\\@:[]").find(c) != std::string_view::npos) return false;
  }
  return true;
}

void check_in_url(std::string_view input) {
  // The URL parser hands the host parser well-formed UTF-8 only: malformed
  // bytes are U+FFFD before percent-decoding, not after.
  if (!is_plain_authority(input) || !fuzz::is_valid_utf8(input)) return;
  const auto host = url::parse_host(input, false);
  const auto parsed = url::parse("http://" + std::string(input) + "/");
  const std::optional<std::string> url_host = parsed ? parsed->host : std::nullopt;
  FUZZ_CHECK(url_host == host, "host " + fuzz::shown(input) + ": parse_host gave " + shown(host) +
                                   ", the URL parser " + shown(url_host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  check_domain(input);
  check_host(input, false);
  check_host(input, true);
  check_in_url(input);
  return 0;
}
