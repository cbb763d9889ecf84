#include "talvex_commands.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "download_file.h"
#include "host/process.h"
#include "host/tasks.h"
#include "install_rules.h"
#include "installed_apps.h"
#include "package_install.h"
#include "path_text.h"
#include "unicode_text.h"

namespace talvex {
namespace {

// The platform's name, in Latin and in Persian script, lower case.
constexpr std::string_view kPlatformWords[] = {"morva", "\u0645\u0648\u0631\u0641\u0627"};

bool names_a_platform_program(std::string_view path) {
  const std::string lower = shell::to_lower_full(utf8_lossy(path));
  for (const std::string_view word : kPlatformWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

host::CommandResult morva_talvex_install(const host::Invocation&, std::shared_ptr<TalvexInstallState> slot,
                                         std::optional<std::string> kind) {
  // The record is taken out first, so that nothing below holds the lock: a
  // second install finds the slot empty and a new download can begin.
  std::optional<PendingDownload> taken;
  {
    std::lock_guard lock(slot->lock);
    if (slot->poisoned) return host::Error{kStatePoisoned};
    taken = std::exchange(slot->pending, std::nullopt);
  }
  if (!taken) return host::Error{kNoDownload};
  if (!download_complete(download_size(*taken), taken->total, taken->received)) {
    remove_download(*taken);
    return host::Error{"incomplete download"};
  }
  const std::string kind_text = kind.value_or(std::string());
  auto outcome = host::run_blocking([&] { return install_package_task(*taken, kind_text); });
  if (!outcome) return outcome.error();
  return install_outcome_json(outcome.value());
}

host::CommandResult morva_talvex_installed(const host::Invocation&) {
  auto apps = host::run_blocking([] { return list_installed_apps_task(); });
  if (!apps) return apps.error();
  host::Json list = host::Json::array();
  for (const InstalledApp& app : apps.value()) list.push_back(installed_app_json(app));
  return list;
}

host::CommandResult morva_talvex_launch(const host::Invocation&, std::string path) {
  const std::size_t first = path.find_first_not_of('"');
  path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of('"') - first + 1);
  if (!names_a_platform_program(path)) return host::Error{"not a Morva program"};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return host::Error{"not installed"};

  host::ProcessSpec spec;
  // A name without a slash is the file in the working directory, as the
  // check above saw it, not a program found on the search path.
  spec.program = path.find('/') == std::string::npos ? "./" + path : path;
  spec.input = host::Stream::Inherit;
  spec.output = host::Stream::Inherit;
  spec.errors = host::Stream::Inherit;
  const auto started = host::start_process(spec);
  if (!started) return started.error();
  return host::Json(nullptr);
}

}  // namespace talvex
