#include "signin_commands.h"

namespace shell_signin {
namespace {

host::CommandResult not_built(const host::Invocation& call) {
  return host::Error{call.command + ": not available in this build"};
}

}  // namespace

host::CommandResult morva_signin_mint(const host::Invocation& call, std::string) { return not_built(call); }
host::CommandResult morva_signin_share(const host::Invocation& call, std::string) { return not_built(call); }
host::CommandResult morva_signin_forget(const host::Invocation& call) { return not_built(call); }
host::CommandResult morva_signin_forget_here(const host::Invocation& call) { return not_built(call); }
host::CommandResult morva_signin_state(const host::Invocation& call) { return not_built(call); }

}  // namespace shell_signin
