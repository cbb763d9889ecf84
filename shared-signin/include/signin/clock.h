#pragma once

#include <cstdint>

namespace signin {

// Wall-clock milliseconds since the UNIX epoch (truncated); 0 before the epoch.
std::int64_t now_ms();

}  // namespace signin
