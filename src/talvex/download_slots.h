// The two download slots: application-wide state, one per pipeline (the
// shell's own update, a program from the catalogue), each holding at most one
// download in progress behind its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace talvex {

// One download in progress.
struct PendingDownload {
  std::string path;           // the file the chunks are written to
  std::uint64_t total = 0;    // announced by the page at begin; 0 when none was
  std::uint64_t received = 0;  // bytes written since the begin
};

struct DownloadSlot {
  std::mutex lock;
  std::optional<PendingDownload> pending;
};

// Distinct types, because the host hands managed state to commands by type.
struct UpdateDownloadState : DownloadSlot {};
struct TalvexInstallState : DownloadSlot {};

}  // namespace talvex
