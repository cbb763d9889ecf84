// The lock file that serialises sign-in work across the user's programs.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "signin/result.h"

namespace signin {

inline constexpr const char* kDeviceLockName = "device.lock";
inline constexpr std::chrono::seconds kDeviceLockStaleAfter{20};

// A lock taken by acquire_device_lock. Releasing is explicit; a lock still
// held when it is destroyed is released then. It keeps the lock file it
// created open, so that a release can tell that file from a successor's.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }

 private:
  friend struct DeviceLockAccess;
  friend void release_device_lock(DeviceLock& lock);
  DeviceLock(std::filesystem::path path, int dir_fd, int file_fd)
      : path_(std::move(path)), held_(true), dir_fd_(dir_fd), file_fd_(file_fd) {}

  std::filesystem::path path_;
  bool held_;
  int dir_fd_;   // the sign-in directory, as opened when the lock was taken
  int file_fd_;  // the lock file this holder created
};

struct LockError {
  enum class Kind { TimedOut, Failed };
  Kind kind;
  std::string message;  // "timed out" or the reason of the failure
};

// Creates the directory (private, owned by this user) when missing and takes
// the lock, waiting up to `timeout`. One attempt is always made.
Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                  std::chrono::nanoseconds timeout);

// A lock file is stale when it is more than 20 s old by the wall clock, or
// dated more than 20 s ahead of it (left by a clock that was set back).
bool device_lock_is_stale(const timespec& mtime, const timespec& now);

// When held, deletes the lock file if it is still the one this holder
// created (a failure is ignored) and clears the flag.
void release_device_lock(DeviceLock& lock);

}  // namespace signin
