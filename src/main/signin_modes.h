// The two command-line modes of the shared sign-in: each prints one line
// and ends the process before any window exists.
#pragma once

#include <optional>

namespace shell {

enum class SigninMode { StateQuery, SignOut };

// Scans every argument (the program's name included) for the two flags;
// the state query wins when both are given.
std::optional<SigninMode> signin_mode(int argc, char** argv);

[[noreturn]] void run_signin_mode(SigninMode mode);

}  // namespace shell
