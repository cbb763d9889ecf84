#include "download_commands.h"

#include <utility>

#include "base64.h"
#include "download_file.h"
#include "download_folder.h"
#include "installer_name.h"
#include "path_text.h"
#include "update_progress.h"

namespace talvex {

host::Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder, std::string_view filename,
                                         std::optional<std::uint64_t> total) {
  auto name = sanitize_installer_name(filename);
  if (!name) return name.error();
  // The folder and the file are made without the lock; it guards the record.
  auto download = create_download(temp_dir() / folder, name.value(), total.value_or(0));
  if (!download) return download.error();
  std::string path = utf8_lossy(download->path);

  std::lock_guard lock(slot.lock);
  slot.pending = std::move(download).value();
  slot.poisoned = false;
  return path;
}

host::Result<ChunkCount> append_chunk(DownloadSlot& slot, std::string_view data) {
  const auto bytes = decode_base64(data);
  if (!bytes) return bytes.error();

  // Held across open, write and close: the chunks of a slot go in one at a time.
  std::lock_guard lock(slot.lock);
  if (slot.poisoned) return host::Error{kStatePoisoned};
  if (!slot.pending) return host::Error{kNoDownload};
  const AppendOutcome appended = append_to_download(*slot.pending, bytes.value());
  if (!appended.status) {
    slot.poisoned = appended.damaged;
    return appended.status.error();
  }
  slot.pending->received += bytes->size();
  return ChunkCount{slot.pending->received, slot.pending->total};
}

host::CommandResult morva_talvex_begin(const host::Invocation&, std::shared_ptr<TalvexInstallState> slot,
                                       std::string filename, std::optional<std::uint64_t> total) {
  auto path = begin_download(*slot, kTalvexFolder, filename, total);
  if (!path) return path.error();
  return host::Json(std::move(path).value());
}

host::CommandResult morva_update_begin(const host::Invocation&, std::shared_ptr<UpdateDownloadState> slot,
                                       std::string filename, std::optional<std::uint64_t> total) {
  auto path = begin_download(*slot, kUpdateFolder, filename, total);
  if (!path) return path.error();
  return host::Json(std::move(path).value());
}

host::CommandResult morva_talvex_chunk(const host::Invocation&, std::shared_ptr<TalvexInstallState> slot,
                                       std::string data) {
  const auto count = append_chunk(*slot, data);
  if (!count) return count.error();
  return host::Json(count->received);
}

host::CommandResult morva_update_chunk(const host::Invocation& call, std::shared_ptr<UpdateDownloadState> slot,
                                       std::string data) {
  const auto count = append_chunk(*slot, data);
  if (!count) return count.error();
  // After the lock is released; a page that cannot be told changes nothing.
  (void)emit_update_progress(call.window.app, make_update_progress(count->received, count->total));
  return host::Json(count->received);
}

host::CommandResult morva_talvex_cancel(const host::Invocation&, std::shared_ptr<TalvexInstallState> slot) {
  std::lock_guard lock(slot->lock);
  const std::optional<PendingDownload> taken = std::exchange(slot->pending, std::nullopt);
  slot->poisoned = false;
  if (taken) remove_download(*taken);
  return host::Json(nullptr);
}

}  // namespace talvex
