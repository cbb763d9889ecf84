// URL patterns in constructor-string form, e.g. "https://*.example.org",
// matched component by component against a parsed address. Each component is
// literal text with "*" wildcards (any run of characters, "." and "/"
// included). Named groups, regular expressions, groupings and modifiers are
// not supported and fail to compile.
//
// Completions made when a pattern is read:
//   - username and password that the pattern does not give match anything;
//   - a host without a port gets the empty port (only the scheme's default
//     port matches), and a port equal to the scheme's default becomes empty;
//   - a missing or empty path, or the path "/", matches any path;
//   - a missing or empty query and a missing or empty fragment match anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "url/url.h"

namespace host::acl {

class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view text);

  bool matches(const url::Url& address) const;

  // The pattern as written.
  const std::string& text() const { return text_; }

  // One component after the completions, e.g. hostname "*.example.org".
  struct Components {
    std::string protocol, username, password, hostname, port, pathname, search, hash;
  };
  const Components& components() const { return components_; }

 private:
  UrlPattern(std::string text, Components components)
      : text_(std::move(text)), components_(std::move(components)) {}
  std::string text_;
  Components components_;
};

}  // namespace host::acl
