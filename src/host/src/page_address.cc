/*
 * Keeps the address of the page a webview has committed, and tells whether an address is one of
 * the application's own pages.
 */
#include "host/page_address.h"

#include "host/app.h"

namespace host {
namespace {

PageAddress address_of(std::string_view uri) {
  PageAddress address;
  address.text = std::string(uri);
  address.parsed = url::parse(uri);
  address.local = address.parsed && is_local_page(*address.parsed);
  return address;
}

bool same_place(const url::Url& a, const url::Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

bool is_local_page(const url::Url& address) { return address.scheme == kLocalScheme && address.host == kLocalHost; }

void CommittedPage::commit(std::string_view uri) { address_ = address_of(uri); }

void CommittedPage::follow(std::string_view uri) {
  // Until an address that parses has been committed there is nothing to compare with, so changes
  // are ignored. A change of scheme, host or port waits for commit.
  if (uri == address_.text || !address_.parsed) return;
  PageAddress next = address_of(uri);
  if (next.parsed && same_place(*next.parsed, *address_.parsed)) address_ = std::move(next);
}

}  // namespace host
