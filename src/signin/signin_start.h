// The sign-in start: before the main window exists, a stored shared record
// becomes the page's session through a one-time ticket, or the page signs
// in by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signin_calls.h"

namespace shell_signin {

// Why the page signs in by itself.
enum class OwnSigninReason { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
const char* own_signin_reason_name(OwnSigninReason reason);

struct StartOutcome {
  std::optional<OwnSigninReason> own_signin;  // none: the hand-off address was made
  std::string first_address;                  // the hand-off address, or the start address
};

// The sequence over `calls`: the marker into `last_seen`, then lock, read,
// refresh, rotate, store, ticket and hand-off address, then release. Logs
// nothing.
StartOutcome run_signin_start(SigninCalls& calls, std::string_view origin, std::string_view start_url,
                              std::atomic<std::int64_t>& last_seen);

// "start: shared session → ticket hand-off" or "start: own sign-in (<reason>)".
std::string start_log_text(const StartOutcome& outcome);

// The main window's first address. With the switch off it logs
// "start: off" and keeps the start address; otherwise it runs the sequence
// on the library and logs its outcome. Blocks for the calls it makes.
std::string shared_signin_start(std::string_view start_url);

}  // namespace shell_signin
