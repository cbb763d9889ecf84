#include "net/unicode_text.h"
#include "signin/handoff.h"

namespace signin {

std::string session_handoff_url(std::string_view origin, std::string_view ticket,
                                std::string_view next) {
  std::string url(origin);
  url += "/api/sso/session?ticket=";
  url += pct_encode(ticket);
  url += "&next=";
  url += pct_encode(next);
  return url;
}

std::string safe_return_path(std::string_view address) {
  std::string_view text = text::trim_unicode_space(address);
  if (const auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    text.remove_prefix(scheme_end + 3);
  }
  const auto cut = text.find_first_of("/?#");
  if (cut == std::string_view::npos) return "/";
  std::string path;
  if (text[cut] != '/') path += '/';
  path += text.substr(cut);
  while (path.size() > 1 && path.compare(0, 2, "//") == 0) path.erase(0, 1);
  return path;
}

}  // namespace signin
