#include "signin_commands.h"

#include "config/build_config.h"
#include "host/tasks.h"
#include "host/window_handle.h"
#include "last_seen.h"
#include "own_page.h"
#include "signin/marker.h"
#include "signin/signin_dir.h"
#include "signin_calls.h"
#include "signin_log.h"
#include "signin_switch.h"
#include "signin_tasks.h"
#include "url/url.h"

namespace shell_signin {
namespace {

host::Error not_own_page() { return host::Error{"no", host::ErrorKind::Refused}; }

// Runs a task on the blocking pool and waits: its bool, its error's display
// text, or "worker" when it could not be handed over or did not finish.
template <class Task>
host::CommandResult run_task(Task task) {
  const host::Result<TaskOutcome> joined = host::run_blocking(std::move(task));
  if (!joined) return host::Error{"worker", host::ErrorKind::Worker};
  const TaskOutcome& outcome = joined.value();
  if (!outcome) return host::Error{outcome.error().display_text()};
  return host::Json(outcome.value());
}

host::CommandResult forget_shared_signin() {
  if (!shared_signin_enabled()) return host::Json(false);
  return run_task([dir = signin::signin_dir()]() mutable { return signin_forget_task(std::move(dir)); });
}

// After this page's own sign-out: this process takes the new stamp as
// handled, then the calling window loses its website data and goes to the
// panel address.
void reset_calling_page(const host::Invocation& call) {
  (void)last_seen_signed_out_at().exchange(signin::read_signed_out_at(signin::signin_dir()));
  log_signin("forget: this app clears its cookies now");
  const host::WindowHandle window(*call.window.app, call.window.label);
  (void)window.clear_website_data_and_wait();
  if (const auto panel = url::parse(config::kPanelAddress)) (void)window.navigate(panel->href());
}

}  // namespace

host::CommandResult morva_signin_mint(const host::Invocation& call, std::string access) {
  if (!shell::is_own_page(call.window)) return not_own_page();
  if (!shared_signin_enabled()) return host::Json(false);
  return run_task([dir = signin::signin_dir(), access = std::move(access)]() mutable {
    return signin_mint_task(std::move(dir), std::move(access));
  });
}

host::CommandResult morva_signin_share(const host::Invocation& call, std::string ticket) {
  if (!shell::is_own_page(call.window)) return not_own_page();
  if (!shared_signin_enabled()) return host::Json(false);
  return run_task([dir = signin::signin_dir(), ticket = std::move(ticket)]() mutable {
    return signin_adopt_task(std::move(dir), std::move(ticket));
  });
}

host::CommandResult morva_signin_state(const host::Invocation& call) {
  if (!shell::is_own_page(call.window)) return not_own_page();
  bool signed_in = false;
  if (shared_signin_enabled()) {
    const signin::SharedSigninContext context = fresh_context();
    const auto record = signin::read_shared_record(context.identity);
    signed_in = record.ok() && record.value().has_value();
  }
  return host::Json{{"signed_in", signed_in}};
}

host::CommandResult morva_signin_forget(const host::Invocation&) { return forget_shared_signin(); }

host::CommandResult morva_signin_forget_here(const host::Invocation& call) {
  if (!shell::is_own_page(call.window)) return not_own_page();
  host::CommandResult outcome = forget_shared_signin();
  if (!outcome) return outcome;
  reset_calling_page(call);
  return outcome;
}

}  // namespace shell_signin
