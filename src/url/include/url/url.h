// WHATWG URL Standard: the basic URL parser and the URL serialiser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

// A parsed URL record. Field names follow the URL Standard.
struct Url {
  std::string scheme;                 // lower-case, without the trailing ':'
  std::string username;               // percent-encoded
  std::string password;               // percent-encoded
  std::optional<std::string> host;    // serialised host: domain, IPv4, "[v6]", opaque or ""
  std::optional<std::uint16_t> port;  // absent when none or the scheme's default
  bool opaque_path = false;           // true: path holds one opaque segment
  std::vector<std::string> path;
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  bool is_special() const;

  // Serialisation (the "href") and the API-style components.
  std::string href() const;
  std::string origin() const;    // "null" for opaque origins
  std::string protocol() const;  // scheme + ":"
  std::string host_port() const; // "host" or "host:port"
  std::string hostname() const;  // host or ""
  std::string port_text() const; // "" or decimal port
  std::string pathname() const;
  std::string search() const;    // "" or "?" + query (empty query gives "")
  std::string hash() const;      // "" or "#" + fragment (empty fragment gives "")
};

// Parses input (optionally against base). Returns nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The host parser's domain-to-ASCII step (UTS #46 through ICU for non-ASCII
// input). Returns nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// Parses a host string as the host parser does (is_opaque for non-special
// schemes) and returns its serialisation, or nullopt on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace url
