#include "signin/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

#include "net/private_dir.h"

// How the lock file stays safe
// ----------------------------
// A process holds the lock while the file "device.lock" that it created
// exclusively (O_CREAT | O_EXCL) is the entry at that name. Every program
// takes the lock that way, and a program that follows only that plain
// protocol deletes the file once it is stale. Our own processes keep two more
// rules:
//
//  1. They remove the name only while holding the directory guard, an
//     exclusive flock(2) on the sign-in directory itself, and only after
//     looking at the entry under that guard: a release removes it when it is
//     the very file this holder created (same device and inode as the file
//     the holder has kept open since, so that the inode number cannot have
//     been given to a successor's file), a waiter when it is stale.
//  2. Nothing else of ours changes the name: creating succeeds only where the
//     name is free, so it never replaces an entry someone has looked at.
//
// While the guard is held, the entry looked at is therefore the entry
// removed. A release never removes a successor's lock: a holder that kept the
// lock past the stale time and lost it to a waiter finds another file at the
// name and leaves it. Breaking a stale lock removes exactly that stale file
// and never a fresh one, however many waiters judged it stale at once: the
// first of them under the guard removes it, the others then find the name
// free or a fresh file there. A free name is only ever taken by O_EXCL, which
// lets one process through. So two of our processes hold the lock together
// only when one of them has kept it past the stale time, which the protocol
// does not allow a holder to do.
//
// The guard covers one look and one removal. It is only tried, for a bounded
// time, so a stopped process cannot hold the others up for long, and it ends
// with its process. A program following only the plain protocol does not take
// the guard; between it and us the plain protocol's own guarantees apply. On a
// file system without flock the same looks are made without the guard.

namespace signin {

struct DeviceLockAccess {
  static DeviceLock make(std::filesystem::path path, int dir_fd, int file_fd) {
    return DeviceLock(std::move(path), dir_fd, file_fd);
  }
};

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(40);
// Successive immediate retries after removing stale files before the
// time-out is consulted again.
constexpr int kMaxImmediateRetries = 8;
constexpr auto kGuardPatience = std::chrono::milliseconds(500);
constexpr auto kGuardRetryInterval = std::chrono::milliseconds(1);

// The exclusive flock on the sign-in directory, held for its lifetime.
class DirectoryGuard {
 public:
  DirectoryGuard(int dir_fd, std::chrono::milliseconds patience) : dir_fd_(dir_fd) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (::flock(dir_fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        state_ = State::Unsupported;
        return;
      }
      if (std::chrono::steady_clock::now() >= give_up) {
        state_ = State::Busy;
        return;
      }
      std::this_thread::sleep_for(kGuardRetryInterval);
    }
    state_ = State::Held;
  }
  DirectoryGuard(const DirectoryGuard&) = delete;
  DirectoryGuard& operator=(const DirectoryGuard&) = delete;
  ~DirectoryGuard() {
    if (state_ == State::Held) (void)::flock(dir_fd_, LOCK_UN);
  }

  // False only while another process keeps the guard.
  bool usable() const { return state_ != State::Busy; }

 private:
  enum class State { Held, Busy, Unsupported };
  int dir_fd_;
  State state_ = State::Busy;
};

bool is_stale(const struct stat& info) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return device_lock_is_stale(info.st_mtim, now);
}

// True when the lock file is stale; `absent` tells whether there is none.
bool look_stale(int dir_fd, bool& absent) {
  struct stat info {};
  if (::fstatat(dir_fd, kDeviceLockName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    absent = errno == ENOENT;
    return false;
  }
  absent = false;
  return is_stale(info);
}

// Removes the lock file when it is stale. True when the name may be free now.
bool break_stale_lock(int dir_fd) {
  bool absent = false;
  if (!look_stale(dir_fd, absent)) return absent;
  const DirectoryGuard guard(dir_fd, kGuardPatience);
  if (!guard.usable()) return false;
  // Look again under the guard: it may have been removed and taken anew since.
  if (!look_stale(dir_fd, absent)) return absent;
  return ::unlinkat(dir_fd, kDeviceLockName, 0) == 0 || errno == ENOENT;
}

void write_holder_pid(int fd) {
  const std::string content = std::to_string(::getpid()) + "\n";
  (void)!::write(fd, content.data(), content.size());
}

// More than the stale time from `earlier` to `later` (which is not before it).
bool exceeds_stale_time(const timespec& later, const timespec& earlier) {
  constexpr auto kStaleSeconds = kDeviceLockStaleAfter.count();
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(later.tv_sec),
                             static_cast<std::int64_t>(earlier.tv_sec), &seconds)) {
    return true;
  }
  return seconds > kStaleSeconds || (seconds == kStaleSeconds && later.tv_nsec > earlier.tv_nsec);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool device_lock_is_stale(const timespec& mtime, const timespec& now) {
  const bool ahead =
      now.tv_sec < mtime.tv_sec || (now.tv_sec == mtime.tv_sec && now.tv_nsec < mtime.tv_nsec);
  return ahead ? exceeds_stale_time(mtime, now) : exceeds_stale_time(now, mtime);
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(other.held_),
      dir_fd_(other.dir_fd_),
      file_fd_(other.file_fd_) {
  other.held_ = false;
  other.dir_fd_ = -1;
  other.file_fd_ = -1;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = other.held_;
    dir_fd_ = other.dir_fd_;
    file_fd_ = other.file_fd_;
    other.held_ = false;
    other.dir_fd_ = -1;
    other.file_fd_ = -1;
  }
  return *this;
}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                  std::chrono::nanoseconds timeout) {
  auto opened = open_private_dir(dir, true);
  if (!opened) return fail(LockError{LockError::Kind::Failed, opened.error()});
  UniqueFd dir_fd = std::move(opened).value();

  const auto start = std::chrono::steady_clock::now();
  int immediate_retries = 0;
  while (true) {
    const int fd = ::openat(dir_fd.get(), kDeviceLockName,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      write_holder_pid(fd);
      return DeviceLockAccess::make(dir / kDeviceLockName, dir_fd.release(), fd);
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST) return fail(LockError{LockError::Kind::Failed, os_error_text(error)});

    if (immediate_retries < kMaxImmediateRetries && break_stale_lock(dir_fd.get())) {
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
  {
    const DirectoryGuard guard(lock.dir_fd_, kGuardPatience);
    struct stat mine {};
    struct stat there {};
    if (guard.usable() && ::fstat(lock.file_fd_, &mine) == 0 &&
        ::fstatat(lock.dir_fd_, kDeviceLockName, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_dev == mine.st_dev && there.st_ino == mine.st_ino) {
      (void)::unlinkat(lock.dir_fd_, kDeviceLockName, 0);
    }
  }
  close_fd(lock.file_fd_);
  close_fd(lock.dir_fd_);
  lock.held_ = false;
}

}  // namespace signin
