#include "signin_tasks.h"

#include "signin/record.h"
#include "signin_log.h"
#include "unicode_text.h"

namespace shell_signin {
namespace {

using signin::fail;
using signin::SigninError;

bool blank(std::string_view text) { return shell::trim_unicode_space(text).empty(); }

// Ticket to stored record, under the lock.
TaskOutcome adopt_under_lock(SigninCalls& calls, std::string_view ticket) {
  auto session = calls.exchange(ticket);
  if (!session) return fail(signin_error_of(session.error()));
  const auto record = signin::shared_record_new(session.value().user_id, session.value().refresh_token);
  if (!record) return fail(SigninError::no_vault());
  if (!calls.store_record(signin::shared_record_to_json(*record))) return fail(SigninError::no_vault());
  return true;
}

template <class Work>
TaskOutcome locked(SigninCalls& calls, Work work) {
  if (!calls.lock()) return fail(SigninError::busy());
  TaskOutcome outcome = work();
  calls.unlock();
  return outcome;
}

// Runs a sequence on a context of its own, dropped before the log line.
template <class Sequence>
TaskOutcome on_own_context(std::filesystem::path dir, Sequence sequence) {
  const signin::SharedSigninContext context = task_context(std::move(dir));
  LibrarySigninCalls calls(context);
  return sequence(calls);
}

void log_outcome(std::string_view step, const TaskOutcome& outcome, std::string_view success) {
  std::string text(step);
  text += ": ";
  if (outcome) {
    text += success;
  } else {
    text += outcome.error().display_text();
  }
  log_signin(text);
}

}  // namespace

SigninError signin_error_of(signin::NetError error) {
  switch (error) {
    case signin::NetError::Refused: return SigninError::refused();
    case signin::NetError::Unavailable: return SigninError::other("unavailable");
    case signin::NetError::BadReply: return SigninError::other("bad-reply");
  }
  return SigninError::other("unavailable");
}

TaskOutcome run_mint(SigninCalls& calls, std::string_view access_token) {
  if (blank(access_token)) return fail(SigninError::other("bad-token"));
  return locked(calls, [&]() -> TaskOutcome {
    // The token goes out exactly as the page gave it.
    auto ticket = calls.ticket(access_token);
    if (!ticket) return fail(signin_error_of(ticket.error()));
    return adopt_under_lock(calls, ticket.value());
  });
}

TaskOutcome run_adopt(SigninCalls& calls, std::string_view ticket) {
  if (blank(ticket)) return fail(SigninError::other("bad-ticket"));
  return locked(calls, [&] { return adopt_under_lock(calls, ticket); });
}

TaskOutcome signin_mint_task(std::filesystem::path dir, std::string access_token) {
  const TaskOutcome outcome =
      on_own_context(std::move(dir), [&](SigninCalls& calls) { return run_mint(calls, access_token); });
  log_outcome("mint", outcome, "shared record written");
  return outcome;
}

TaskOutcome signin_adopt_task(std::filesystem::path dir, std::string ticket) {
  const TaskOutcome outcome =
      on_own_context(std::move(dir), [&](SigninCalls& calls) { return run_adopt(calls, ticket); });
  log_outcome("adopt", outcome, "shared record written");
  return outcome;
}

TaskOutcome signin_forget_task(std::filesystem::path dir) {
  const TaskOutcome outcome = [&] {
    const signin::SharedSigninContext context = task_context(std::move(dir));
    return signin::sign_out(context);
  }();
  if (outcome) {
    log_signin(outcome.value() ? "forget: record removed" : "forget: no record");
  } else {
    log_outcome("forget", outcome, "");
  }
  return outcome;
}

}  // namespace shell_signin
