// The blocking work of the sign-in commands: deposit a session as the shared
// record (from an access token or a one-time ticket) and sign out everywhere.
// They run on the blocking pool and hold the device lock while they work.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "signin/context.h"
#include "signin_calls.h"

namespace shell_signin {

using TaskOutcome = signin::Result<bool, signin::SigninError>;

// The platform's refusal is Refused; anything else is Other "unavailable"
// or "bad-reply".
signin::SigninError signin_error_of(signin::NetError error);

// The sequences over `calls`; they log nothing.
TaskOutcome run_mint(SigninCalls& calls, std::string_view access_token);
TaskOutcome run_adopt(SigninCalls& calls, std::string_view ticket);

// Each builds its own context on `dir`, drops it, then logs its outcome
// ("mint: ...", "adopt: ...", "forget: ...").
TaskOutcome signin_mint_task(std::filesystem::path dir, std::string access_token);
TaskOutcome signin_adopt_task(std::filesystem::path dir, std::string ticket);
TaskOutcome signin_forget_task(std::filesystem::path dir);

}  // namespace shell_signin
