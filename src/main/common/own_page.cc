#include "own_page.h"

#include "config/build_config.h"
#include "url/url.h"

namespace shell {

bool is_own_page(const host::CallingWindow& window) {
  if (window.label != kMainWindowLabel) return false;
  static const auto panel = url::parse(config::kPanelAddress);
  const auto page = url::parse(window.page_url);
  if (!panel || !page) return false;
  return page->scheme == "https" && page->host == panel->host;
}

}  // namespace shell
