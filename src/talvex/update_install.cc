#include "update_install.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "download_file.h"
#include "host/app.h"
#include "host/process.h"
#include "install_rules.h"
#include "path_text.h"

namespace talvex {
namespace {

// The loop that ends the application normally is gone: the main thread is
// already tearing down (its windows are its own to close), so all that is
// left to do here is to get the buffered output out.
[[noreturn]] void end_process_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

host::ProcessSpec installer_spec(const PendingDownload& download) {
  host::ProcessSpec spec;
  switch (update_start(download.name)) {
    case UpdateStart::WindowsInstaller:
      spec.program = download.path;
      spec.args = {"/S", "/UPDATE", "/R"};
      break;
    case UpdateStart::AppImage:
      // Through the open file: the mode of the file that was written.
      (void)::fchmod(download.file.get(), 0755);
      spec.program = download.path;
      break;
    case UpdateStart::Opener:
      spec.program = "xdg-open";
      spec.args = {download.path};
      break;
  }
  spec.input = host::Stream::Inherit;
  spec.output = host::Stream::Null;
  spec.errors = host::Stream::Null;
  return spec;
}

}  // namespace

host::CommandResult morva_update_install(const host::Invocation& call, std::shared_ptr<UpdateDownloadState> slot) {
  host::Result<PendingDownload> download = host::Error{kNoDownload};
  {
    std::lock_guard lock(slot->lock);
    if (slot->poisoned) return host::Error{kStatePoisoned};
    if (!slot->pending) return host::Error{kNoDownload};
    download = share_download(*slot->pending);
  }
  if (!download) return download.error();

  // The file is examined through the record, and the installer is started
  // by its path only while that path still names the file that was written.
  std::optional<std::uint64_t> size = download_size(download.value());
  if (size && !path_holds(download->path, download->file_id)) size.reset();
  if (const auto problem = update_size_problem(size, download->total, download->received)) {
    return host::Error{std::string(*problem)};
  }

  const host::ProcessSpec spec = installer_spec(download.value());
  const auto started = host::start_process(spec);
  if (!started) return host::Error{"Failed to start installer: " + started.error().message};

  try {
    std::thread(exit_after_installer_start, call.window.app).detach();
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "cannot start the thread that ends the shell after the update: %s\n", failure.what());
    std::fflush(stderr);
    std::abort();
  }
  return host::Json(utf8_lossy(download->path));
}

void exit_after_installer_start(host::App* app) {
  std::this_thread::sleep_for(kExitDelay);
  if (app && !app->loop_ended()) {
    app->request_exit(0);
    return;
  }
  end_process_now(0);
}

}  // namespace talvex
