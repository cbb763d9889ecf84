#include "download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "download_folder.h"
#include "host/os_error.h"

namespace talvex {
namespace {

FileId id_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

}  // namespace

host::Result<PendingDownload> create_download(const std::filesystem::path& folder, const std::string& name,
                                              std::uint64_t total) {
  auto folder_fd = open_download_folder(folder);
  if (!folder_fd) return folder_fd.error();
  const UniqueFd created(
      ::openat(folder_fd->get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!created) return host::os_error(errno);
  auto id = file_id(created.get());
  if (!id) return id.error();

  PendingDownload download;
  download.path = (folder / name).native();
  download.total = total;
  download.folder = std::move(folder_fd).value();
  download.name = name;
  download.file_id = id.value();
  // Opened while the written-to handle still holds the file, so the same
  // identity means the same file.
  auto reader = open_download(download, O_RDONLY);
  if (!reader) return reader.error();
  download.file = std::move(reader).value();
  return download;
}

host::Result<FileId> file_id(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return host::os_error(errno);
  return id_of(info);
}

host::Result<UniqueFd> open_download(const PendingDownload& download, int flags) {
  UniqueFd file(::openat(download.folder.get(), download.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return host::os_error(errno);
  auto id = file_id(file.get());
  if (!id) return id.error();
  if (id.value() != download.file_id) return host::os_error(ENOENT);
  return file;
}

AppendOutcome append_to_download(const PendingDownload& download, std::span<const std::uint8_t> bytes) {
  auto file = open_download(download, O_WRONLY | O_APPEND);
  if (!file) return {file.error()};
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return {host::os_error(errno)};

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(file->get(), bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    const host::Error error =
        count < 0 ? host::os_error(errno) : host::Error{"failed to write whole buffer", host::ErrorKind::Io};
    const bool damaged = written > 0 && ::ftruncate(file->get(), info.st_size) != 0;
    return {error, damaged};
  }
  return {};
}

void remove_download(const PendingDownload& download) {
  struct stat info {};
  if (::fstatat(download.folder.get(), download.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (id_of(info) == download.file_id) (void)::unlinkat(download.folder.get(), download.name.c_str(), 0);
}

}  // namespace talvex
