// The URL parser: an input alone, or an input against a base. The input is
// the bytes before the first 0xFF byte (which UTF-8 never holds), the base
// the bytes after it.
//
// What must hold for every URL that parses:
//   - its href is printable ASCII, and parsing the href again gives the same
//     record and so the same href;
//   - an origin other than "null" parses to a URL of the same origin;
//   - against it as base, "#x" keeps everything but the fragment, and the
//     empty input (for a base without an opaque path) drops the fragment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "url/url.h"

namespace {

std::string fields(const url::Url& u) {
  std::string out = "scheme=" + fuzz::shown(u.scheme) + " username=" + fuzz::shown(u.username) +
                    " password=" + fuzz::shown(u.password) +
                    " host=" + (u.host ? fuzz::shown(*u.host) : "null") +
                    " port=" + (u.port ? std::to_string(*u.port) : "null") +
                    " opaque_path=" + (u.opaque_path ? "1" : "0") + " path=[";
  for (const auto& segment : u.path) out += fuzz::shown(segment) + ",";
  out += "] query=" + (u.query ? fuzz::shown(*u.query) : "null") +
         " fragment=" + (u.fragment ? fuzz::shown(*u.fragment) : "null");
  return out;
}

bool same(const url::Url& a, const url::Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.opaque_path == b.opaque_path && a.path == b.path && a.query == b.query &&
         a.fragment == b.fragment;
}

void check_parsed(const url::Url& u, std::string_view input) {
  const std::string href = u.href();
  for (const char c : href) {
    FUZZ_CHECK(c >= 0x20 && c < 0x7F, "input " + fuzz::shown(input) + " gave href " + fuzz::shown(href));
  }

  const auto again = url::parse(href);
  FUZZ_CHECK(again.has_value(), "href " + fuzz::shown(href) + " of " + fuzz::shown(input) + " does not parse");
  FUZZ_CHECK(same(u, *again), "href " + fuzz::shown(href) + "\n first:  " + fields(u) + "\n again:  " + fields(*again));
  FUZZ_CHECK(again->href() == href, "href " + fuzz::shown(href) + " re-serialises as " + fuzz::shown(again->href()));

  // The components are all there is to read; none of them may throw or trap.
  (void)u.protocol();
  (void)u.host_port();
  (void)u.hostname();
  (void)u.port_text();
  (void)u.pathname();
  (void)u.search();
  (void)u.hash();
  const std::string origin = u.origin();
  if (origin != "null") {
    const auto origin_url = url::parse(origin);
    FUZZ_CHECK(origin_url && origin_url->origin() == origin,
               "origin " + fuzz::shown(origin) + " of " + fuzz::shown(href) + " does not parse to itself");
  }

  url::Url without_fragment = u;
  without_fragment.fragment.reset();
  url::Url with_x = u;
  with_x.fragment = "x";
  const auto fragment_only = url::parse("#x", &u);
  FUZZ_CHECK(fragment_only && same(*fragment_only, with_x),
             "\"#x\" against " + fuzz::shown(href) + " gave " + (fragment_only ? fields(*fragment_only) : "failure"));
  if (!u.opaque_path) {
    const auto empty = url::parse("", &u);
    FUZZ_CHECK(empty && same(*empty, without_fragment),
               "\"\" against " + fuzz::shown(href) + " gave " + (empty ? fields(*empty) : "failure"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::size_t cut = bytes.find('\xFF');
  const std::string_view input = bytes.substr(0, cut);

  if (cut == std::string_view::npos) {
    if (const auto u = url::parse(input)) check_parsed(*u, input);
    return 0;
  }
  const std::string_view base_text = bytes.substr(cut + 1);
  const auto base = url::parse(base_text);
  if (!base) return 0;
  check_parsed(*base, base_text);
  if (const auto u = url::parse(input, &*base)) check_parsed(*u, input);
  return 0;
}
