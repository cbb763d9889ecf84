// The one thread that reaps the children started in the background.
#pragma once

#include <sys/types.h>

#include "host/result.h"

namespace host::detail {

// Starts the reaper thread unless it runs already.
Status start_reaper();

// Has the reaper wait for `pid`, a child of ours that nobody else waits for.
// Call start_reaper first.
void reap_in_background(pid_t pid);

}  // namespace host::detail
