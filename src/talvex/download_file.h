// The file of a download: created in its folder at begin, reached again only
// relative to that folder, without following links, and only while its name
// still holds the file that begin created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "download_slots.h"
#include "host/result.h"
#include "unique_fd.h"

namespace talvex {

// Opens `folder` (download_folder.h) and creates the file `name` in it, or
// empties it when it exists; a link in its place is refused. The record has
// received 0 and holds the file open for reading.
host::Result<PendingDownload> create_download(const std::filesystem::path& folder, const std::string& name,
                                              std::uint64_t total);

// The identity of an open file.
host::Result<FileId> file_id(int fd);

// Opens the download's file with `flags`; when the name no longer holds the
// file begin created, fails as for a missing file.
host::Result<UniqueFd> open_download(const PendingDownload& download, int flags);

struct AppendOutcome {
  host::Status status = host::success();
  // The write failed and the part of it already written could not be cut
  // off: the file holds more than the record counts.
  bool damaged = false;
};

// Appends all of `bytes` to the download's file. When that fails, the file
// is cut back to its size before the call, so it keeps exactly what earlier
// chunks stored.
AppendOutcome append_to_download(const PendingDownload& download, std::span<const std::uint8_t> bytes);

// Deletes the download's file when its name still holds it; failures are
// ignored.
void remove_download(const PendingDownload& download);

}  // namespace talvex
