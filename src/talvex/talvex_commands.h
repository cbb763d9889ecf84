// Installing a program from the platform's catalogue, listing the installed
// ones and starting one of them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "download_slots.h"
#include "host/command_table.h"

namespace talvex {

// Task commands: their blocking parts run on the blocking pool.
host::CommandResult morva_talvex_install(const host::Invocation& call, std::shared_ptr<TalvexInstallState> slot,
                                         std::optional<std::string> kind);
host::CommandResult morva_talvex_installed(const host::Invocation& call);

// Main-thread command.
host::CommandResult morva_talvex_launch(const host::Invocation& call, std::string path);

}  // namespace talvex
