#include "package_install.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "download_file.h"
#include "host/os_error.h"
#include "host/process.h"
#include "install_rules.h"
#include "installed_apps.h"
#include "path_text.h"
#include "unique_fd.h"

namespace talvex {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kExecutableMode = 0755;

host::Result<InstallOutcome> install_appimage(const PendingDownload& download) {
  const auto folder = applications_folder();
  if (!folder) return host::Error{"no home"};
  std::error_code made;
  fs::create_directories(*folder, made);
  if (made) return host::os_error(made.value());
  if (download.name.empty()) return host::Error{"bad name"};

  struct stat source {};
  if (::fstat(download.file.get(), &source) != 0) return host::os_error(errno);
  if (!S_ISREG(source.st_mode)) {
    return host::Error{"the source path is neither a regular file nor a symlink to a regular file",
                       host::ErrorKind::Io};
  }
  const mode_t source_mode = source.st_mode & 07777;
  const UniqueFd apps(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!apps) return host::os_error(errno);
  // The name is the download's cleaned one and stays in this folder: a link
  // planted under it is not followed out of it.
  const UniqueFd installed(::openat(apps.get(), download.name.c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, source_mode));
  if (!installed) return host::os_error(errno);
  if (::fchmod(installed.get(), source_mode) != 0) return host::os_error(errno);
  const auto copied = copy_download(download, installed.get());
  if (!copied) return copied.error();
  // Someone began a download of the same name meanwhile and emptied the file.
  if (copied.value() != download.received) return host::Error{"incomplete download"};

  remove_download(download);
  struct stat info {};
  if (::fstat(installed.get(), &info) != 0) return host::os_error(errno);
  if (::fchmod(installed.get(), kExecutableMode) != 0) return host::os_error(errno);
  return InstallOutcome{0, path_text(*folder / download.name)};
}

host::Result<InstallOutcome> install_debian_package(const PendingDownload& download) {
  // apt-get runs as root and opens the package by name. It gets a copy that
  // only this code knows of, made from the file that was written, so nothing
  // done to the download's own name (a new download of the same name, say)
  // changes what is installed.
  auto copy = private_copy(download);
  if (!copy) return copy.error();
  if (copy->received != download.received) {
    remove_download(copy.value());
    return host::Error{"incomplete download"};
  }
  if (!path_holds(copy->path, copy->file_id)) {
    remove_download(copy.value());
    return host::os_error(ENOENT);
  }

  host::ProcessSpec spec;
  spec.program = "pkexec";
  spec.args = {"apt-get", "install", "-y", copy->path};
  spec.input = host::Stream::Inherit;
  spec.output = host::Stream::Inherit;
  spec.errors = host::Stream::Inherit;
  // pkexec may wait for the user's approval: this thread waits with it.
  const auto status = host::run_process(spec);
  remove_download(copy.value());
  if (!status) return status.error();
  remove_download(download);
  return InstallOutcome{status->signal != 0 ? -1 : status->code, std::nullopt};
}

}  // namespace

host::Json install_outcome_json(const InstallOutcome& outcome) {
  host::Json json = {{"exit", outcome.exit}};
  if (outcome.path) json["path"] = *outcome.path;
  return json;
}

host::Result<InstallOutcome> install_package_task(const PendingDownload& download, std::string_view kind) {
  switch (package_kind(download.path, kind)) {
    case PackageKind::AppImage:
      return install_appimage(download);
    case PackageKind::Debian:
      return install_debian_package(download);
    case PackageKind::Unknown:
      break;
  }
  return host::Error{"unknown package kind"};
}

}  // namespace talvex
