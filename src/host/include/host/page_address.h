// The address of the page a webview shows, as the access check and the
// commands see it: taken when the page commits and parsed once per page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace host {

// Whether `address` is one of the application's own pages: the local page
// scheme on the host "localhost".
bool is_local_page(const url::Url& address);

struct PageAddress {
  std::string text;                // as the engine reports it; empty before the first page
  std::optional<url::Url> parsed;  // nullopt when the text does not parse
  bool local = false;              // one of the application's own pages
};

// Follows the committed page of one webview. While a new page is loading the
// old one still runs its scripts, so the address the engine reports then is
// not the caller's: only a commit moves to another page. Within a page the
// address changes through the history API and fragment links, which never
// leave the page's scheme, host and port.
class CommittedPage {
 public:
  // A new page is shown at `uri`.
  void commit(std::string_view uri);
  // The engine reports `uri` as the webview's address; taken only when it
  // keeps the scheme, host and port of the committed page.
  void follow(std::string_view uri);

  const PageAddress& address() const { return address_; }

 private:
  PageAddress address_;
};

}  // namespace host
