/*
 * Prepares the sign-in directory and returns it as an owned descriptor, closed when its UniqueFd
 * goes away. The type and owner checks run on the open descriptor rather than on the path, so they
 * judge the same directory that callers then use with openat.
 */
#include "net/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace signin {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

Result<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir, bool create) {
  if (create) {
    if (dir.has_parent_path()) {
      std::error_code ignored;
      // The error is dropped because a parent that is still missing makes the mkdir below fail and
      // report it.
      std::filesystem::create_directories(dir.parent_path(), ignored);
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(os_error_text(errno));
    }
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, since building the message strings may change errno.
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
      return fail(std::string("the sign-in directory is not a real directory"));
    }
    return fail(os_error_text(error));
  }
  UniqueFd dir_fd(fd);
  struct stat info {};
  if (::fstat(dir_fd.get(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return fail(std::string("the sign-in directory is not owned by this user"));
  }
  // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset as well.
  if ((info.st_mode & 07777) != 0700) (void)::fchmod(dir_fd.get(), 0700);
  return dir_fd;
}

}  // namespace signin
