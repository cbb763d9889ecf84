#include "gate_commands.h"

#include "host/window_handle.h"
#include "own_page.h"

namespace shell {

host::CommandResult morva_gate_open(const host::Invocation& call) {
  if (!is_own_page(call.window)) return host::Error{"gate: not the application's own page", host::ErrorKind::Refused};
  if (!call.window.app) return host::Error{"the window is gone", host::ErrorKind::Gone};
  const auto shown = host::WindowHandle(*call.window.app, call.window.label).show();
  if (!shown) return shown.error();
  return host::Json(nullptr);
}

host::CommandResult morva_app_ready(const host::Invocation& call) {
  if (!is_own_page(call.window)) return host::Error{"ready: not the application's own page", host::ErrorKind::Refused};
  return host::Json(nullptr);
}

}  // namespace shell
