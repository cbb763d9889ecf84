// Installing a program from the platform's catalogue and listing the
// installed ones.
#pragma once

#include <optional>
#include <string>

#include "download_slots.h"
#include "host/command_table.h"

namespace talvex {

// Task commands.
host::CommandResult morva_talvex_install(const host::Invocation& call, std::shared_ptr<TalvexInstallState> slot,
                                         std::optional<std::string> kind);
host::CommandResult morva_talvex_installed(const host::Invocation& call);

}  // namespace talvex
