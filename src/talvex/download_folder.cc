#include "download_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "host/os_error.h"

namespace talvex {

std::filesystem::path temp_dir() {
  const char* value = std::getenv("TMPDIR");
  return value ? std::filesystem::path(value) : std::filesystem::path("/tmp");
}

host::Result<UniqueFd> open_download_folder(const std::filesystem::path& folder) {
  if (folder.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return host::os_error(error.value());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return host::os_error(errno);

  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return host::os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return host::os_error(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return host::Error{"the download folder is not private to this user", host::ErrorKind::Refused};
  }
  return fd;
}

}  // namespace talvex
