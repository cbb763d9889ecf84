// The two download slots: application-wide state, one per pipeline (the
// shell's own update, a program from the catalogue), each holding at most one
// download in progress behind its own lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "unique_fd.h"

namespace talvex {

// Which file a download wrote to: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// One download in progress.
struct PendingDownload {
  std::string path;           // the file the chunks are written to
  std::uint64_t total = 0;    // announced by the page at begin; 0 when none was
  std::uint64_t received = 0;  // bytes written since the begin

  // How the file is reached: the download folder as opened at begin (a real
  // folder private to this user) and the file's name in it. The file is only
  // ever opened through these, and only while the name still holds the file
  // begin created (download_file.h), so what is installed is the file that
  // was written. `file` is that file, open for reading: it keeps its identity
  // from being reused, and is no writer that would keep it from being run.
  // An install reads its size, copies it and runs it through `file`.
  UniqueFd folder;
  std::string name;
  UniqueFd file;
  FileId file_id;
};

struct DownloadSlot {
  std::mutex lock;
  std::optional<PendingDownload> pending;
  // Set when a chunk failed and its partly written bytes could not be cut
  // off again: the file then no longer matches `received`. While set, a
  // command that would use the record answers "state poisoned"; a begin or a
  // cancel, which replace or drop the record, clear it.
  bool poisoned = false;
};

// Distinct types, because the host hands managed state to commands by type.
struct UpdateDownloadState : DownloadSlot {};
struct TalvexInstallState : DownloadSlot {};

inline constexpr const char* kStatePoisoned = "state poisoned";
inline constexpr const char* kNoDownload = "no download in progress";

}  // namespace talvex
