#include "talvex_commands.h"

namespace talvex {
namespace {

host::CommandResult not_built(const host::Invocation& call) {
  return host::Error{call.command + ": not available in this build"};
}

}  // namespace

host::CommandResult morva_talvex_install(const host::Invocation& call, std::shared_ptr<TalvexInstallState>,
                                         std::optional<std::string>) {
  return not_built(call);
}

host::CommandResult morva_talvex_installed(const host::Invocation& call) { return not_built(call); }

}  // namespace talvex
