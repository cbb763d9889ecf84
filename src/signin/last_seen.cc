/*
 * Holds one process-wide atomic stamp, created on first use.
 */
#include "last_seen.h"

namespace shell_signin {

std::atomic<std::int64_t>& last_seen_signed_out_at() {
  static std::atomic<std::int64_t> cell{0};
  return cell;
}

}  // namespace shell_signin
