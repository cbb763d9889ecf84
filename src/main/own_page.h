// Whether a call comes from the application's own page, and the commands
// that only that page may use.
#pragma once

#include "host/invocation.h"
#include "host/json.h"
#include "host/result.h"

namespace shell {

// The main window showing an https page on the platform host.
bool is_own_page(const host::CallingWindow& window);

host::Result<host::Json> morva_gate_open(const host::CallingWindow& window);
host::Result<host::Json> morva_app_ready(const host::CallingWindow& window);

}  // namespace shell
