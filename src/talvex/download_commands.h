// Streaming a download into its slot: begin, chunk and cancel, for the
// catalogue and for the shell's own update.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "download_slots.h"
#include "host/command_table.h"

namespace talvex {

// The steps both pipelines share; `folder` is the slot's folder name below
// the temporary directory.
host::Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder, std::string_view filename,
                                         std::optional<std::uint64_t> total);
struct ChunkCount {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};
host::Result<ChunkCount> append_chunk(DownloadSlot& slot, std::string_view data);

// Main-thread commands.
host::CommandResult morva_talvex_begin(const host::Invocation& call, std::shared_ptr<TalvexInstallState> slot,
                                       std::string filename, std::optional<std::uint64_t> total);
host::CommandResult morva_talvex_chunk(const host::Invocation& call, std::shared_ptr<TalvexInstallState> slot,
                                       std::string data);
host::CommandResult morva_talvex_cancel(const host::Invocation& call, std::shared_ptr<TalvexInstallState> slot);
host::CommandResult morva_update_begin(const host::Invocation& call, std::shared_ptr<UpdateDownloadState> slot,
                                       std::string filename, std::optional<std::uint64_t> total);
// Also tells the pages how far the download has got.
host::CommandResult morva_update_chunk(const host::Invocation& call, std::shared_ptr<UpdateDownloadState> slot,
                                       std::string data);

}  // namespace talvex
