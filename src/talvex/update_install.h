// Starting the shell's own next installer once it is downloaded, and ending
// the shell shortly after so that the installer can replace it.
#pragma once

#include <chrono>
#include <memory>

#include "download_slots.h"
#include "host/command_table.h"

namespace host {
class App;
}

namespace talvex {

inline constexpr std::chrono::milliseconds kExitDelay{900};

// Main-thread command. Leaves the record in its slot, whatever happens.
host::CommandResult morva_update_install(const host::Invocation& call, std::shared_ptr<UpdateDownloadState> slot);

// The body of the exit thread: sleeps kExitDelay, then asks the application
// to exit with code 0. When its event loop is gone (or there is no
// application), flushes the standard streams and ends the process with
// code 0 at once.
void exit_after_installer_start(host::App* app);

}  // namespace talvex
