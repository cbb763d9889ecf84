// The sign-in commands: pages mint, adopt, query and forget the session
// shared by all of the platform's desktop programs of the user.
#pragma once

#include <string>

#include "host/command_table.h"

namespace shell_signin {

// Task commands: their blocking work goes to the blocking pool.
host::CommandResult morva_signin_mint(const host::Invocation& call, std::string access);
host::CommandResult morva_signin_share(const host::Invocation& call, std::string ticket);
host::CommandResult morva_signin_forget(const host::Invocation& call);
host::CommandResult morva_signin_forget_here(const host::Invocation& call);

// Main-thread command: reads the secret store where it is called.
host::CommandResult morva_signin_state(const host::Invocation& call);

}  // namespace shell_signin
