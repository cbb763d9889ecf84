// Whether a call comes from the application's own page: the main window
// showing an https page on the platform host.
#pragma once

#include "host/invocation.h"

namespace shell {

inline constexpr const char* kMainWindowLabel = "main";

bool is_own_page(const host::CallingWindow& window);

}  // namespace shell
