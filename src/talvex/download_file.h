// The file of a download: created in its folder at begin, reached again only
// relative to that folder, without following links, and only while its name
// still holds the file that begin created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "download_slots.h"
#include "host/result.h"
#include "unique_fd.h"

namespace talvex {

// Opens `folder` (download_folder.h) and creates the file `name` in it; a
// file of that name is replaced by a new, empty one, and a link in its
// place is refused. The record has received 0 and holds the file open for
// reading.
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

// The size of the download's file while its name still holds the file begin
// created; none when it is gone, replaced or cannot be examined.
std::optional<std::uint64_t> download_size(const PendingDownload& download);

// Whether `path` names the file `id` (a link at its end is not followed).
bool path_holds(const std::string& path, const FileId& id);

// A second record of the same download with its own descriptors, for work
// done after the slot's lock is released.
host::Result<PendingDownload> share_download(const PendingDownload& download);

// Copies the whole of the download's open file, from its start, to `to`;
// answers the number of bytes. Reads through the record's descriptor only.
host::Result<std::uint64_t> copy_download(const PendingDownload& download, int to);

// A copy of the download made from its open file into a new file of its
// folder, readable by this user only, named "install-", a random part, "-"
// and the download's name. The record returned is the copy's, with
// `received` the bytes copied; remove_download deletes it.
host::Result<PendingDownload> private_copy(const PendingDownload& download);

}  // namespace talvex
