// The command dispatcher: the one invoke handler of the application.
#pragma once

#include <cstddef>

#include "host/invocation.h"

namespace shell {

// Takes a call that passed the access check; false when the name is not a
// command of this program (the call is then left unanswered).
bool dispatch_command(host::Invocation& call);

// What the application registers with the host.
bool invoke_handler_shim(host::Invocation& call);

// How many commands the dispatcher knows.
std::size_t command_count();

}  // namespace shell
