// Writing the signed-out marker.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/private_dir.h"
#include "signin/context.h"
#include "signin/marker.h"

namespace signin {
namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (wrote == 0) return false;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Puts a new regular file holding `text` in place of whatever entry holds the
// marker's name (a rename replaces a FIFO or a socket as it is, never opening
// it).
bool replace_marker(int dir_fd, std::string_view text) {
  static std::atomic<unsigned> sequence{0};
  const std::string fresh = std::string(kSignedOutMarkerName) + "." + std::to_string(::getpid()) +
                            "." + std::to_string(sequence++) + ".new";
  const int fd = ::openat(dir_fd, fresh.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = false;
  {
    const UniqueFd file(fd);
    ok = write_all(file.get(), text);
  }
  ok = ok && ::renameat(dir_fd, fresh.c_str(), dir_fd, kSignedOutMarkerName) == 0;
  if (!ok) (void)::unlinkat(dir_fd, fresh.c_str(), 0);
  return ok;
}

}  // namespace

// A regular marker (or none) is written in place. The name is opened without
// blocking, so that a FIFO put there cannot stall the sign-out that holds the
// device lock; anything but a regular file is replaced by one, so that the
// other programs still learn of the sign-out.
bool write_signed_out_at(const std::filesystem::path& dir, std::int64_t stamp) {
  auto dir_fd = open_private_dir(dir, true);
  if (!dir_fd) return false;
  const int dir_handle = dir_fd.value().get();
  const std::string text = std::to_string(stamp) + "\n";
  const int fd = ::openat(dir_handle, kSignedOutMarkerName,
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // ENXIO: a FIFO nobody reads, or a socket.
    return errno == ENXIO && replace_marker(dir_handle, text);
  }
  const UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return replace_marker(dir_handle, text);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  return ::ftruncate(file.get(), 0) == 0 && write_all(file.get(), text);
}

}  // namespace signin
