#include "download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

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
  // A file left under the name is replaced by a new one rather than emptied
  // in place: an install still at work on an earlier download of the same
  // name keeps its file whole, and the new file is told apart from it.
  struct stat existing {};
  if (::fstatat(folder_fd->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode) &&
      ::unlinkat(folder_fd->get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return host::os_error(errno);
  }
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

std::optional<std::uint64_t> download_size(const PendingDownload& download) {
  struct stat named {};
  if (::fstatat(download.folder.get(), download.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (id_of(named) != download.file_id) return std::nullopt;
  struct stat info {};
  if (::fstat(download.file.get(), &info) != 0 || id_of(info) != download.file_id) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool path_holds(const std::string& path, const FileId& id) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && id_of(info) == id;
}

host::Result<PendingDownload> share_download(const PendingDownload& download) {
  PendingDownload shared;
  shared.path = download.path;
  shared.total = download.total;
  shared.received = download.received;
  shared.name = download.name;
  shared.file_id = download.file_id;
  shared.folder.reset(::fcntl(download.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!shared.folder) return host::os_error(errno);
  shared.file.reset(::fcntl(download.file.get(), F_DUPFD_CLOEXEC, 0));
  if (!shared.file) return host::os_error(errno);
  return shared;
}

host::Result<std::uint64_t> copy_download(const PendingDownload& download, int to) {
  const int from = download.file.get();
  off_t offset = 0;  // explicit offsets: the descriptor's own stays put
  // In the kernel where it can; by hand where the file systems do not allow it.
  for (;;) {
    const ssize_t count = ::copy_file_range(from, &offset, to, nullptr, std::size_t{1} << 30, 0);
    if (count > 0) continue;
    if (count == 0) return static_cast<std::uint64_t>(offset);
    if (errno == EINTR) continue;
    if (offset == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                        errno == EPERM)) {
      break;
    }
    return host::os_error(errno);
  }
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t count = ::pread(from, buffer.data(), buffer.size(), offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return host::os_error(errno);
    if (count == 0) return static_cast<std::uint64_t>(offset);
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(count)) {
      const ssize_t put = ::write(to, buffer.data() + written, static_cast<std::size_t>(count) - written);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return host::os_error(errno);
      if (put == 0) return host::Error{"failed to write whole buffer", host::ErrorKind::Io};
      written += static_cast<std::size_t>(put);
    }
    offset += count;
  }
}

host::Result<PendingDownload> private_copy(const PendingDownload& download) {
  PendingDownload copy;
  copy.folder.reset(::fcntl(download.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.folder) return host::os_error(errno);
  std::random_device random;
  UniqueFd created;
  for (int attempt = 0; attempt < 16 && !created; ++attempt) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
    copy.name = std::string("install-") + tag + "-" + download.name;
    created.reset(::openat(copy.folder.get(), copy.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!created && errno != EEXIST) return host::os_error(errno);
  }
  if (!created) return host::os_error(EEXIST);
  copy.path = (std::filesystem::path(download.path).parent_path() / copy.name).native();
  auto id = file_id(created.get());
  if (!id) return id.error();
  copy.file_id = id.value();

  auto copied = copy_download(download, created.get());
  if (!copied) {
    remove_download(copy);
    return copied.error();
  }
  copy.received = copied.value();
  copy.total = copied.value();
  return copy;
}

}  // namespace talvex
