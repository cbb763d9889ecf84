// Starting a detached thread of our own, with the system's error number
// instead of an exception when it cannot start.
#pragma once

#include <cstddef>

#include "host/job.h"

namespace host::detail {

// Starts a detached thread running `body`; 0, or the error number of the
// failure (the body is dropped then). A `stack_size` of 0 keeps the default.
int start_detached_thread(Job body, std::size_t stack_size = 0);

}  // namespace host::detail
