// Whether this process takes part in the shared sign-in at all.
#pragma once

#include <optional>
#include <string_view>

namespace shell_signin {

// The switch for a value of MORVA_SHARED_SIGNIN (none: unset or not UTF-8):
// off only for "0" with Unicode white space around it.
bool signin_switch_from(std::optional<std::string_view> value);

// Reads MORVA_SHARED_SIGNIN anew at every call.
bool shared_signin_enabled();

}  // namespace shell_signin
