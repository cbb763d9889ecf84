// Installing a catalogue download: an AppImage is copied into the
// "Applications" folder of the home directory and made executable; a Debian
// package is installed system-wide by apt-get, run through pkexec.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "download_slots.h"
#include "host/json.h"
#include "host/result.h"

namespace talvex {

struct InstallOutcome {
  int exit = 0;                     // apt-get's exit code through pkexec; -1 when a signal ended it
  std::optional<std::string> path;  // AppImage only: the installed file
};

// {"exit", "path"}; no "path" for a Debian package.
host::Json install_outcome_json(const InstallOutcome& outcome);

// The blocking part of an install, for a download that passed the
// completeness check; `kind` is the page's kind argument or empty. Reads the
// download only through its record's open file, so what is installed is
// exactly what was written. A download it installed is deleted; one it fails
// on stays in the download folder.
host::Result<InstallOutcome> install_package_task(const PendingDownload& download, std::string_view kind);

}  // namespace talvex
