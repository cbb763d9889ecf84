// Label globs and URL patterns against plain reference matchers. The input
// is a glob or pattern, a 0xFF byte, and a label or address.
//
// The reference matcher is the textbook one: a table over code points of
// the pattern and of the text, "*" any run, "?" one code point (labels only).
// The reference reading of a URL pattern follows its documented completions;
// every component is then matched on its own. The address's own components,
// written as a pattern, match the address (special schemes, where host names
// are lower case).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "utf8.h"
#include "host/acl/label_glob.h"
#include "host/acl/url_pattern.h"
#include "url/url.h"

namespace {

// Expects valid UTF-8: the length comes from the lead byte alone, and the bytes after it are read
// without a bounds check. Callers test is_valid_utf8 first.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1Fu) : length == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
    out.push_back(c);
    at += length;
  }
  return out;
}

// Both markers lie just above U+10FFFF, so they cannot equal a code point decoded from valid text.
// A literal "*" in the subject therefore stays an ordinary character.
constexpr char32_t kAnyRun = 0x110000;
constexpr char32_t kAnyOne = 0x110001;

// Whether `text` matches `pattern` (both valid UTF-8) in the table's sense;
// none when the table would be too large to build here.
std::optional<bool> reference_match(std::string_view pattern_text, std::string_view text, bool any_one) {
  std::u32string pattern = code_points(pattern_text);
  for (char32_t& c : pattern) {
    // Wildcards are replaced in the pattern only. With any_one false, as for URL components, "?"
    // remains a literal.
    if (c == U'*') c = kAnyRun;
    else if (any_one && c == U'?') c = kAnyOne;
  }
  const std::u32string subject = code_points(text);
  // Limits the table to a million cells, so that a long input does not stall the fuzzer. Callers
  // treat none as no verdict, not as a mismatch.
  if ((pattern.size() + 1) * (subject.size() + 1) > 1'000'000) return std::nullopt;
  // row[j]: the first i pattern elements match the first j code points.
  std::vector<char> row(subject.size() + 1, 0), next(subject.size() + 1, 0);
  // The empty pattern matches the empty text and nothing longer.
  row[0] = 1;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t p = pattern[i];
    // Empty text is matched only while all elements so far are "*".
    next[0] = p == kAnyRun ? row[0] : 0;
    for (std::size_t j = 1; j <= subject.size(); ++j) {
      // Either the run is empty (row[j]) or it takes in one more code point (next[j - 1]). For
      // "a*" on "ab", the row after "a" is 0 1 0 and the row after "*" is 0 1 1, so the whole text
      // matches.
      if (p == kAnyRun) next[j] = row[j] || next[j - 1];
      else if (p == kAnyOne) next[j] = row[j - 1];
      else next[j] = row[j - 1] && subject[j - 1] == p;
    }
    // The old row becomes scratch space. Its stale values do no harm, as the next pass writes each
    // cell before reading it.
    row.swap(next);
  }
  return row[subject.size()] != 0;
}

void check_glob(std::string_view glob_text, std::string_view label) {
  auto glob = host::acl::LabelGlob::compile(glob_text);
  // Compilation has to fail exactly when the glob contains a bracket or a backslash; every other
  // byte string, even invalid UTF-8, must compile.
  const bool compilable = glob_text.find_first_of("[]\\") == std::string_view::npos;
  FUZZ_CHECK(glob.ok() == compilable, "glob " + fuzz::shown(glob_text) + (compilable ? " refused" : " compiled"));
  if (!glob) return;
  const bool matched = glob.value().matches(label);  // any bytes: no crash
  // The reference works on code points, so for invalid UTF-8 there is no verdict to compare with.
  if (!fuzz::is_valid_utf8(glob_text) || !fuzz::is_valid_utf8(label)) return;
  const auto expected = reference_match(glob_text, label, true);
  FUZZ_CHECK(!expected || *expected == matched, "glob " + fuzz::shown(glob_text) + " on label " + fuzz::shown(label) +
                                                    ": " + (matched ? "matched" : "did not match"));
}

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 sequences survive.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The components a pattern text must compile to, or none when it must fail.
std::optional<host::acl::UrlPattern::Components> reference_components(std::string_view text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  host::acl::UrlPattern::Components parts;
  parts.protocol = lower(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 3);
  // The order of the cuts matters. The hash goes first, so a "?" behind "#" belongs to the hash;
  // the search goes next, so a "/" behind "?" does not start the path.
  const std::size_t hash_at = rest.find('#');
  const std::string_view hash = hash_at == std::string_view::npos ? "" : rest.substr(hash_at + 1);
  rest = rest.substr(0, hash_at);
  const std::size_t search_at = rest.find('?');
  const std::string_view search = search_at == std::string_view::npos ? "" : rest.substr(search_at + 1);
  rest = rest.substr(0, search_at);
  const std::size_t path_at = rest.find('/');
  // The path keeps its leading slash, whereas the search and the hash lose their marks.
  const std::string_view path = path_at == std::string_view::npos ? "" : rest.substr(path_at);
  std::string_view authority = rest.substr(0, path_at);
  // The last "@" ends the userinfo, so an earlier one stays inside it.
  const std::size_t at_sign = authority.rfind('@');
  std::optional<std::string_view> username, password;
  if (at_sign != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at_sign);
    authority = authority.substr(at_sign + 1);
    const std::size_t colon = userinfo.find(':');
    // Without a colon the password stays unset, which later becomes "*" rather than an empty
    // string.
    username = userinfo.substr(0, colon);
    if (colon != std::string_view::npos) password = userinfo.substr(colon + 1);
  }
  const std::size_t colon = authority.find(':');
  const std::optional<std::string_view> port =
      colon == std::string_view::npos ? std::nullopt : std::optional(authority.substr(colon + 1));
  const std::string_view host = authority.substr(0, colon);
  // A host is required, even where a scheme could do without one.
  if (host.empty()) return std::nullopt;
  for (const std::string_view part : {std::string_view(parts.protocol), host, path, username.value_or(""),
                                      password.value_or(""), search, hash}) {
    // Characters with a special pattern meaning are refused in every component except the port,
    // which has its own test. Since the marks were cut off above, a "?" found here is a second one
    // in the search, or one in the hash.
    if (part.find_first_of(":(){}+?\\[]") != std::string_view::npos) return std::nullopt;
  }
  // The port is "*" alone or digits: "8*" is refused. An empty port after the colon passes and
  // means the same as no port.
  if (port && *port != "*" && port->find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  parts.hostname = lower(host);
  // Unset and empty differ: no userinfo matches any user, while an "@" with nothing before it asks
  // for an empty username.
  parts.username = username ? std::string(*username) : "*";
  parts.password = password ? std::string(*password) : "*";
  // A missing port becomes empty, not "*", so it matches only addresses that carry no port.
  parts.port = port ? std::string(*port) : "";
  const bool default_port = (parts.protocol == "https" || parts.protocol == "wss") ? parts.port == "443"
                            : (parts.protocol == "http" || parts.protocol == "ws") ? parts.port == "80"
                            : parts.protocol == "ftp" ? parts.port == "21"
                                                      : false;
  // A scheme's default port is stored as empty. After an https scheme, "u@Host:443/?#h" gives
  // username "u", password "*", host "host", an empty port, path and search "*", and hash "h".
  if (default_port) parts.port.clear();
  parts.pathname = path.empty() || path == "/" ? "*" : std::string(path);
  parts.search = search.empty() ? "*" : std::string(search);
  parts.hash = hash.empty() ? "*" : std::string(hash);
  return parts;
}

bool same(const host::acl::UrlPattern::Components& a, const host::acl::UrlPattern::Components& b) {
  return a.protocol == b.protocol && a.username == b.username && a.password == b.password &&
         a.hostname == b.hostname && a.port == b.port && a.pathname == b.pathname && a.search == b.search &&
         a.hash == b.hash;
}

// Components are tried in order, and the first mismatch settles the answer as false. Invalid UTF-8
// or an oversized table met before that gives none. Absent parts of the address count as empty
// strings, which "*" also matches.
std::optional<bool> reference_url_match(const host::acl::UrlPattern::Components& parts, const url::Url& address) {
  const std::string port = address.port ? std::to_string(*address.port) : "";
  // The values are held as strings of their own because several are temporaries, such as the
  // result of pathname(); the patterns can be references, as parts outlives the loop.
  const std::pair<const std::string&, std::string> pairs[] = {
      {parts.protocol, address.scheme},   {parts.username, address.username},
      {parts.password, address.password}, {parts.hostname, address.host.value_or("")},
      {parts.port, port},                 {parts.pathname, address.pathname()},
      {parts.search, address.query.value_or("")}, {parts.hash, address.fragment.value_or("")}};
  for (const auto& [pattern, value] : pairs) {
    if (!fuzz::is_valid_utf8(pattern) || !fuzz::is_valid_utf8(value)) return std::nullopt;
    const auto matched = reference_match(pattern, value, false);
    if (!matched) return std::nullopt;
    if (!*matched) return false;
  }
  return true;
}

void check_pattern(std::string_view pattern_text, std::string_view address_text) {
  auto pattern = host::acl::UrlPattern::compile(pattern_text);
  const auto expected_parts = reference_components(pattern_text);
  // Both sides must agree on acceptance before anything else is compared; this agreement is what
  // allows expected_parts to be dereferenced below whenever pattern holds a value.
  FUZZ_CHECK(pattern.ok() == expected_parts.has_value(),
             "pattern " + fuzz::shown(pattern_text) + (pattern.ok() ? " compiled" : " refused"));
  if (pattern && !same(pattern.value().components(), *expected_parts)) {
    const auto& got = pattern.value().components();
    FUZZ_CHECK(false, "pattern " + fuzz::shown(pattern_text) + " compiled to " + fuzz::shown(got.protocol) + " " +
                          fuzz::shown(got.username) + " " + fuzz::shown(got.password) + " " +
                          fuzz::shown(got.hostname) + " " + fuzz::shown(got.port) + " " +
                          fuzz::shown(got.pathname) + " " + fuzz::shown(got.search) + " " + fuzz::shown(got.hash));
  }

  const auto address = url::parse(address_text);
  // Text that is not an address ends the check here, after the compilation has already been
  // compared.
  if (!address) return;
  if (pattern) {
    const bool matched = pattern.value().matches(*address);
    const auto expected = reference_url_match(*expected_parts, *address);
    FUZZ_CHECK(!expected || *expected == matched, "pattern " + fuzz::shown(pattern_text) + " on " +
                                                      fuzz::shown(address->href()) + ": " +
                                                      (matched ? "matched" : "did not match"));
  }

  // The address written as a pattern matches it.
  if (!address->is_special() || !address->host || address->host->empty()) return;
  std::string own = address->scheme + "://";
  // A password without a username is written as ":password@", which reads back as an empty
  // username. A username alone leaves the password as "*", which still matches the empty one.
  if (!address->username.empty() || !address->password.empty()) {
    own += address->username + (address->password.empty() ? "" : ":" + address->password) + "@";
  }
  own += *address->host + (address->port ? ":" + std::to_string(*address->port) : "") + address->pathname();
  // An empty query or fragment is left out, since the pattern would read it as "*" either way.
  if (address->query && !address->query->empty()) own += "?" + *address->query;
  if (address->fragment && !address->fragment->empty()) own += "#" + *address->fragment;
  const auto own_pattern = host::acl::UrlPattern::compile(own);
  if (!own_pattern) return;  // the address holds text patterns cannot say
  FUZZ_CHECK(own_pattern.value().matches(*address),
             "pattern " + fuzz::shown(own) + " does not match its own address " + fuzz::shown(address->href()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::size_t cut = bytes.find('\xFF');
  const std::string_view pattern = bytes.substr(0, cut);
  // Without a separator the whole input is the pattern and the subject is empty, so compilation is
  // still exercised.
  const std::string_view subject = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
  // The same two strings go through both checks, so one corpus serves globs and URL patterns
  // alike.
  check_glob(pattern, subject);
  check_pattern(pattern, subject);
  return 0;
}
