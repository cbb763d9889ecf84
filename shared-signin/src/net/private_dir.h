// Opening the sign-in directory safely: only a real directory (not a link)
// owned by this user is used, and files in it are opened relative to it.
#pragma once

#include <filesystem>
#include <string>

#include "signin/result.h"

namespace signin {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The operating system's text for an error number: "<description> (os error N)".
std::string os_error_text(int error_number);

// With `create`, makes the directory (mode 0700; missing parents as mkdir -p)
// when it is missing. Opens it and refuses a link, a non-directory or one
// owned by another user; sets its mode to 0700 (a failure is ignored).
Result<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir, bool create);

}  // namespace signin
