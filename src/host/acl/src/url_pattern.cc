/*
 * Compiles a URL pattern into eight wildcard components and tests parsed addresses against them.
 * UrlPattern::compile cuts the text apart, refuses syntax it does not handle and fills in
 * defaults, so matching needs no special cases for omitted parts. UrlPattern::matches brings the
 * address into the same shape, with the path joined by slashes, and requires all eight components
 * to match. Both sides drop a scheme's default port through default_port.
 */
#include "host/acl/url_pattern.h"

#include <optional>
#include <string>
#include <utility>

#include "wildcard.h"

namespace host::acl {
namespace {

constexpr std::string_view kUnsupported = ":(){}+?\\[]";

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<std::string_view> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return std::nullopt;
}

bool is_port_pattern(std::string_view port) {
  if (port == "*") return true;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The path of an address as its "pathname" component.
std::string pathname_of(const url::Url& address) {
  // An opaque path is its first element with no slash added. Otherwise segments "a" and "b" give
  // "/a/b", a lone empty segment gives "/", and no segments give an empty string.
  if (address.opaque_path) return address.path.empty() ? std::string() : address.path.front();
  std::string pathname;
  for (const std::string& segment : address.path) {
    pathname += '/';
    pathname += segment;
  }
  return pathname;
}

bool component_matches(const std::string& pattern, std::string_view value) {
  return detail::wild_match(detail::wild_pattern(pattern, false), value);
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return Error{"URL pattern `" + std::string(text) + "`: " + std::string(why)};
  };

  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return fail("no scheme");
  Components parts;
  parts.protocol = ascii_lower(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 3);

  // Split off fragment, query and path, in that order.
  std::optional<std::string_view> hash;
  // The order matters because a "?" or "/" after "#" belongs to the fragment, and a "/" after "?"
  // belongs to the query.
  if (const auto at = rest.find('#'); at != std::string_view::npos) {
    hash = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }
  std::optional<std::string_view> search;
  if (const auto at = rest.find('?'); at != std::string_view::npos) {
    search = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }
  std::string_view pathname;
  if (const auto at = rest.find('/'); at != std::string_view::npos) {
    pathname = rest.substr(at);
    rest = rest.substr(0, at);
  }

  std::optional<std::string_view> username;
  std::optional<std::string_view> password;
  // User info is removed before the port is sought, or its colon would be taken for the port's:
  // "u:p@h:81" yields username "u", password "p", host "h" and port "81".
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (const auto colon = userinfo.find(':'); colon != std::string_view::npos) {
      password = userinfo.substr(colon + 1);
      userinfo = userinfo.substr(0, colon);
    }
    username = userinfo;
  }
  std::optional<std::string_view> port;
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
  }
  if (rest.empty()) return fail("no host");
  parts.hostname = ascii_lower(rest);

  // The port is left out here because is_port_pattern holds it to a stricter rule. A bracketed
  // IPv6 host is refused by this check.
  for (std::string_view component :
       {std::string_view(parts.protocol), std::string_view(parts.hostname), pathname,
        username.value_or(""), password.value_or(""), search.value_or(""), hash.value_or("")}) {
    if (component.find_first_of(kUnsupported) != std::string_view::npos) {
      return fail("unsupported pattern syntax");
    }
  }
  if (port && !is_port_pattern(*port)) return fail("bad port");

  parts.username = username ? std::string(*username) : "*";
  parts.password = password ? std::string(*password) : "*";
  parts.port = port ? std::string(*port) : "";
  if (const auto standard = default_port(parts.protocol); standard && parts.port == *standard) {
    parts.port.clear();
  }
  parts.pathname = (pathname.empty() || pathname == "/") ? "*" : std::string(pathname);
  parts.search = (!search || search->empty()) ? "*" : std::string(*search);
  parts.hash = (!hash || hash->empty()) ? "*" : std::string(*hash);
  return UrlPattern(std::string(text), std::move(parts));
}

bool UrlPattern::matches(const url::Url& address) const {
  // The parser drops a default port; an address built by other means may not.
  std::string port = address.port ? std::to_string(*address.port) : std::string();
  if (const auto standard = default_port(address.scheme); standard && port == *standard) {
    port.clear();
  }
  return component_matches(components_.protocol, address.scheme) &&
         component_matches(components_.username, address.username) &&
         component_matches(components_.password, address.password) &&
         component_matches(components_.hostname, address.host.value_or("")) &&
         component_matches(components_.port, port) &&
         component_matches(components_.pathname, pathname_of(address)) &&
         component_matches(components_.search, address.query.value_or("")) &&
         component_matches(components_.hash, address.fragment.value_or(""));
}

}  // namespace host::acl
