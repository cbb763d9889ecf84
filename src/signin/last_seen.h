// The signed-out stamp this process last took as handled.
#pragma once

#include <atomic>
#include <cstdint>

namespace shell_signin {

// One cell for the whole process, 0 at start. Written only by exchange.
std::atomic<std::int64_t>& last_seen_signed_out_at();

}  // namespace shell_signin
