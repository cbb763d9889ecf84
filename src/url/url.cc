// The URL record's serialisation and its API-style components.
#include "url/url.h"

#include "scheme.h"

namespace url {

bool Url::is_special() const { return detail::is_special_scheme(scheme); }

// An opaque path is kept whole in the first element. Otherwise each segment gets a leading slash,
// so {"a", ""} gives "/a/", and an empty list gives an empty string.
std::string Url::pathname() const {
  if (opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  // Tests presence, not content: an empty host still writes "//".
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  // "/." keeps a path that starts with an empty segment from reading as an
  // authority when there is no host.
  if (!host && !opaque_path && path.size() > 1 && path.front().empty()) out += "/.";
  out += pathname();
  // A query that is present but empty still writes "?", unlike in search(); the fragment and
  // hash() differ in the same way.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse(pathname());
    // The recursion ends after one step, since an inner http or https URL takes the special-scheme
    // branch below.
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (is_special() && scheme != "file") {
    return scheme + "://" + host.value_or(std::string()) + (port ? ":" + std::to_string(*port) : "");
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

// An absent host and an empty one both give an empty string here.
std::string Url::hostname() const { return host.value_or(std::string()); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

}  // namespace url
