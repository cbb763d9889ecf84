/*
 * Looks a command up by name in a fixed table and answers the call through its responder, either
 * before returning or from a spawned task. Each entry pairs the place to run with a function;
 * commands without a body share one helper that decodes their arguments and then answers with an
 * error. The returned flag tells whether the name was known, while a command's own failure travels
 * through the responder.
 */
#include "dispatcher.h"

#include <map>
#include <optional>
#include <string_view>

#include "host/args.h"
#include "host/tasks.h"
#include "own_page.h"
#include "window_commands.h"

namespace shell {
namespace {

using CommandResult = host::Result<host::Json>;

enum class Arg { Text, OptionalText, OptionalNumber, OptionalUnsigned };

// Decodes the arguments a command names, in order, for the commands whose
// bodies this build does not carry; they answer that they are unavailable.
CommandResult unavailable(const host::Invocation& call, std::initializer_list<std::pair<std::string_view, Arg>> keys) {
  // Arguments are decoded in the listed order and the first failure is the answer, so a bad
  // payload is reported ahead of the unavailable message. For `tts_speak`, a failing `text` hides
  // a failing `rate`.
  const host::Args args(call.command, call.payload);
  for (const auto& [key, kind] : keys) {
    std::optional<host::Error> failure;
    switch (kind) {
      case Arg::Text:
        if (auto value = args.text(key); !value) failure = value.error();
        break;
      case Arg::OptionalText:
        if (auto value = args.optional_text(key); !value) failure = value.error();
        break;
      case Arg::OptionalNumber:
        if (auto value = args.optional_number(key); !value) failure = value.error();
        break;
      case Arg::OptionalUnsigned:
        if (auto value = args.optional_unsigned(key); !value) failure = value.error();
        break;
    }
    if (failure) return *failure;
  }
  return host::Error{call.command + ": not available in this build"};
}

// `MainThread` runs the body inside `dispatch_command`, on the thread that called it, so the
// caller waits for it. `Task` hands the body to `host::spawn_task`.
enum class Runs { MainThread, Task };

struct Command {
  Runs runs;
  // A plain function pointer, so a lambda in the table cannot capture anything.
  CommandResult (*body)(const host::Invocation&);
};

// These adapters give functions that take a window or a whole call the signature of `body`. `gate`
// serves two names, `morva_gate_open` and `morva_gate_show`.
CommandResult gate(const host::Invocation& call) { return morva_gate_open(call.window); }
CommandResult ready(const host::Invocation& call) { return morva_app_ready(call.window); }
CommandResult open_app_window(const host::Invocation& call) { return morva_open_app_window(call); }

const std::map<std::string_view, Command>& commands() {
  // Built on the first call and not changed afterwards. The keys are views of string literals,
  // which live as long as the program; a key made from a temporary string would dangle.
  static const std::map<std::string_view, Command> table = {
      {"tts_available", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"tts_speak", {Runs::MainThread, [](const host::Invocation& c) {
         return unavailable(c, {{"text", Arg::Text}, {"lang", Arg::OptionalText}, {"rate", Arg::OptionalNumber}});
       }}},
      {"tts_stop", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"morva_gate_open", {Runs::MainThread, gate}},
      {"morva_gate_show", {Runs::MainThread, gate}},
      {"morva_app_ready", {Runs::MainThread, ready}},
      {"morva_window_ctl", {Runs::Task, morva_window_ctl}},
      {"morva_open_window", {Runs::Task, morva_open_window}},
      {"morva_open_app_window", {Runs::MainThread, open_app_window}},
      {"morva_signin_mint", {Runs::Task, [](const host::Invocation& c) { return unavailable(c, {{"access", Arg::Text}}); }}},
      {"morva_signin_share", {Runs::Task, [](const host::Invocation& c) { return unavailable(c, {{"ticket", Arg::Text}}); }}},
      {"morva_signin_state", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"morva_signin_forget", {Runs::Task, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"morva_signin_forget_here", {Runs::Task, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"morva_talvex_begin", {Runs::MainThread, [](const host::Invocation& c) {
         return unavailable(c, {{"filename", Arg::Text}, {"total", Arg::OptionalUnsigned}});
       }}},
      {"morva_talvex_chunk", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {{"data", Arg::Text}}); }}},
      {"morva_talvex_cancel", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"morva_talvex_install", {Runs::Task, [](const host::Invocation& c) { return unavailable(c, {{"kind", Arg::OptionalText}}); }}},
      {"morva_talvex_installed", {Runs::Task, [](const host::Invocation& c) { return unavailable(c, {}); }}},
      {"morva_talvex_launch", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {{"path", Arg::Text}}); }}},
      {"morva_update_begin", {Runs::MainThread, [](const host::Invocation& c) {
         return unavailable(c, {{"filename", Arg::Text}, {"total", Arg::OptionalUnsigned}});
       }}},
      {"morva_update_chunk", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {{"data", Arg::Text}}); }}},
      {"morva_update_install", {Runs::MainThread, [](const host::Invocation& c) { return unavailable(c, {}); }}},
  };
  return table;
}

}  // namespace

bool dispatch_command(host::Invocation& call) {
  const auto& table = commands();
  const auto found = table.find(call.command);
  // An unknown name leaves the call unanswered and not moved from, so the caller can still use it.
  if (found == table.end()) return false;
  const Command& command = found->second;
  if (command.runs == Runs::Task) {
    // Copied before `call` is moved into the task: if the task is refused, the moved-from call can
    // no longer be used to answer.
    const host::Responder responder = call.responder;
    // The task owns the whole invocation, so the body may read its payload after
    // `dispatch_command` has returned.
    const host::Status accepted =
        host::spawn_task([body = command.body, call = std::move(call)] { call.responder.answer(body(call)); });
    if (!accepted) responder.reject(accepted.error().message);
  } else {
    call.responder.answer(command.body(call));
  }
  // Also true when the body failed or the task was refused, since the call was then answered with
  // an error.
  return true;
}

// `run_shell` installs this as the host's invoke handler.
bool invoke_handler_shim(host::Invocation& call) { return dispatch_command(call); }

}  // namespace shell
