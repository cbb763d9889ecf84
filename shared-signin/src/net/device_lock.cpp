#include "signin/device_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <ctime>
#include <string>
#include <thread>

#include "net/private_dir.h"

namespace signin {
namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(40);
// Successive immediate retries after removing stale files before the
// time-out is consulted again.
constexpr int kMaxImmediateRetries = 8;

bool is_stale(const struct stat& info) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return device_lock_is_stale(info.st_mtim, now);
}

// Moves a stale lock file aside and deletes it. The file is renamed first and
// checked again, so that a fresh lock taken by another waiter between our look
// and the removal is put back instead of deleted. True when the way is clear.
bool remove_stale_lock(int dir_fd, const struct stat& judged) {
  static std::atomic<unsigned> sequence{0};
  const std::string aside = std::string(kDeviceLockName) + ".stale." +
                            std::to_string(::getpid()) + "." + std::to_string(sequence++);
  if (::renameat(dir_fd, kDeviceLockName, dir_fd, aside.c_str()) != 0) return false;
  struct stat moved {};
  const bool same_stale_file = ::fstatat(dir_fd, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
                               moved.st_dev == judged.st_dev && moved.st_ino == judged.st_ino &&
                               is_stale(moved);
  if (!same_stale_file) {
    // Someone else's fresh lock: put it back unless a newer one exists.
    (void)::linkat(dir_fd, aside.c_str(), dir_fd, kDeviceLockName, 0);
  }
  (void)::unlinkat(dir_fd, aside.c_str(), 0);
  return same_stale_file;
}

void write_holder_pid(int fd) {
  const std::string content = std::to_string(::getpid()) + "\n";
  (void)!::write(fd, content.data(), content.size());
}

}  // namespace

bool device_lock_is_stale(const timespec& mtime, const timespec& now) {
  if (now.tv_sec < mtime.tv_sec || (now.tv_sec == mtime.tv_sec && now.tv_nsec < mtime.tv_nsec)) {
    return false;  // dated in the future
  }
  constexpr auto kStaleSeconds = kDeviceLockStaleAfter.count();
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(now.tv_sec),
                             static_cast<std::int64_t>(mtime.tv_sec), &seconds)) {
    return true;
  }
  return seconds > kStaleSeconds || (seconds == kStaleSeconds && now.tv_nsec > mtime.tv_nsec);
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)), held_(other.held_) {
  other.held_ = false;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                  std::chrono::nanoseconds timeout) {
  auto opened = open_private_dir(dir, true);
  if (!opened) return fail(LockError{LockError::Kind::Failed, opened.error()});
  const UniqueFd dir_fd = std::move(opened).value();

  const auto start = std::chrono::steady_clock::now();
  int immediate_retries = 0;
  while (true) {
    const int fd = ::openat(dir_fd.get(), kDeviceLockName,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const UniqueFd lock_file(fd);
      write_holder_pid(lock_file.get());
      return DeviceLock(dir / kDeviceLockName);
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST) return fail(LockError{LockError::Kind::Failed, os_error_text(error)});

    struct stat info {};
    if (immediate_retries < kMaxImmediateRetries &&
        ::fstatat(dir_fd.get(), kDeviceLockName, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        is_stale(info) && remove_stale_lock(dir_fd.get(), info)) {
      ++immediate_retries;
      continue;
    }
    if (std::chrono::steady_clock::now() - start >= timeout) {
      return fail(LockError{LockError::Kind::TimedOut, "timed out"});
    }
    std::this_thread::sleep_for(kRetryInterval);
    immediate_retries = 0;
  }
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.held_) return;
  (void)::unlink(lock.path_.c_str());
  lock.held_ = false;
}

}  // namespace signin
