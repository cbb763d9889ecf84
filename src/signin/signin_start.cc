#include "signin_start.h"

#include "config/build_config.h"
#include "last_seen.h"
#include "signin/handoff.h"
#include "signin_log.h"
#include "signin_switch.h"

namespace shell_signin {
namespace {

StartOutcome own(OwnSigninReason reason, std::string_view start_url) {
  return StartOutcome{reason, std::string(start_url)};
}

// Everything that runs while the device lock is held.
StartOutcome under_lock(SigninCalls& calls, std::string_view origin, std::string_view start_url) {
  auto stored = calls.read_record();
  if (!stored) return own(OwnSigninReason::NoVault, start_url);
  if (!stored.value()) return own(OwnSigninReason::NoRecord, start_url);
  const signin::SharedRecord& record = *stored.value();

  auto refreshed = calls.refresh(std::string(record.refresh_token));
  if (!refreshed) {
    if (refreshed.error() != signin::NetError::Refused) return own(OwnSigninReason::Offline, start_url);
    (void)calls.delete_record();
    return own(OwnSigninReason::Refused, start_url);
  }

  const auto rotated = signin::shared_record_new(record.user_id, refreshed.value().refresh_token);
  if (!rotated) return own(OwnSigninReason::NoVault, start_url);
  if (!calls.store_record(signin::shared_record_to_json(*rotated))) return own(OwnSigninReason::NoVault, start_url);

  auto ticket = calls.ticket(refreshed.value().token);
  if (!ticket) {
    if (ticket.error() != signin::NetError::Refused) return own(OwnSigninReason::Offline, start_url);
    (void)calls.delete_record();
    return own(OwnSigninReason::Refused, start_url);
  }
  return StartOutcome{std::nullopt,
                      signin::session_handoff_url(origin, ticket.value(), signin::safe_return_path(start_url))};
}

}  // namespace

const char* own_signin_reason_name(OwnSigninReason reason) {
  switch (reason) {
    case OwnSigninReason::NoRecord: return "no-record";
    case OwnSigninReason::Refused: return "refused";
    case OwnSigninReason::Offline: return "offline";
    case OwnSigninReason::Busy: return "busy";
    case OwnSigninReason::NoVault: return "no-vault";
  }
  return "offline";
}

StartOutcome run_signin_start(SigninCalls& calls, std::string_view origin, std::string_view start_url,
                              std::atomic<std::int64_t>& last_seen) {
  // Before the lock and whatever follows: sign-outs made before this
  // process started are taken as handled.
  (void)last_seen.exchange(calls.read_marker());
  if (!calls.lock()) return own(OwnSigninReason::Busy, start_url);
  StartOutcome outcome = under_lock(calls, origin, start_url);
  calls.unlock();
  return outcome;
}

std::string start_log_text(const StartOutcome& outcome) {
  if (!outcome.own_signin) return "start: shared session \u2192 ticket hand-off";
  return std::string("start: own sign-in (") + own_signin_reason_name(*outcome.own_signin) + ")";
}

std::string shared_signin_start(std::string_view start_url) {
  if (!shared_signin_enabled()) {
    log_signin("start: off");
    return std::string(start_url);
  }
  StartOutcome outcome;
  {
    const signin::SharedSigninContext context = fresh_context();
    LibrarySigninCalls calls(context);
    outcome = run_signin_start(calls, context.origin, start_url, last_seen_signed_out_at());
  }
  log_signin(start_log_text(outcome));
  return std::move(outcome.first_address);
}

}  // namespace shell_signin
