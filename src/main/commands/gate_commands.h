// The gate and readiness commands: only the application's own page may show
// its window or say that it is ready.
#pragma once

#include "host/command_table.h"

namespace shell {

host::CommandResult morva_gate_open(const host::Invocation& call);
host::CommandResult morva_app_ready(const host::Invocation& call);

}  // namespace shell
