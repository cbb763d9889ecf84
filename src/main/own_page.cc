/*
 * Answers two window commands only for the main window on the panel's https host. Each command
 * makes that check itself, since the dispatcher passes on calls from other windows too. Opening
 * the gate then shows the window, while ready just answers null.
 */
#include "own_page.h"

#include "config/build_config.h"
#include "host/app.h"
#include "setup_application.h"
#include "url/url.h"

namespace shell {

bool is_own_page(const host::CallingWindow& window) {
  const auto panel = url::parse(config::kPanelAddress);
  const auto page = url::parse(window.page_url);
  if (!panel || !page) return false;
  return page->scheme == "https" && page->host == panel->host && window.label == kMainWindowLabel;
}

host::Result<host::Json> morva_gate_open(const host::CallingWindow& window) {
  if (!is_own_page(window)) return host::Error{"gate: not the application's own page"};
  // Looked up by label at call time; a null `app` ends in the same error as a missing window.
  host::Window* target = window.app ? window.app->window(window.label) : nullptr;
  if (!target) return host::Error{"the window is gone"};
  const auto shown = target->show();
  if (!shown) return shown.error();
  return host::Json(nullptr);
}

host::Result<host::Json> morva_app_ready(const host::CallingWindow& window) {
  if (!is_own_page(window)) return host::Error{"ready: not the application's own page"};
  return host::Json(nullptr);
}

}  // namespace shell
