#include "dispatcher.h"

#include "download_commands.h"
#include "download_slots.h"
#include "gate_commands.h"
#include "host/command_table.h"
#include "signin_commands.h"
#include "speech_commands.h"
#include "talvex_commands.h"
#include "update_install.h"
#include "window_commands.h"

namespace shell {
namespace {

using host::Runs;
using talvex::TalvexInstallState;
using talvex::UpdateDownloadState;
namespace arg = host::arg;
namespace signin = shell_signin;

// Every command of the program. The three granted commands with the browser
// app's prefix have no entry: the host answers them as not found.
const host::CommandTable& commands() {
  static const host::CommandTable table({
      host::command("tts_available", Runs::MainThread, tts_available),
      host::command("tts_speak", Runs::MainThread, tts_speak, arg::text("text"), arg::optional_text("lang"),
                    arg::optional_number("rate")),
      host::command("tts_stop", Runs::MainThread, tts_stop),
      host::command("morva_gate_open", Runs::MainThread, morva_gate_open),
      host::command("morva_gate_show", Runs::MainThread, morva_gate_open),
      host::command("morva_app_ready", Runs::MainThread, morva_app_ready),
      host::command("morva_window_ctl", Runs::Task, morva_window_ctl, arg::text("op"), arg::optional_number("width"),
                    arg::optional_number("height")),
      host::command("morva_open_window", Runs::Task, morva_open_window, arg::text("url"),
                    arg::optional_number("width"), arg::optional_number("height"), arg::optional_text("label"),
                    arg::optional_text("title")),
      host::command("morva_open_app_window", Runs::MainThread, morva_open_app_window, arg::text("url")),
      host::command("morva_signin_mint", Runs::Task, signin::morva_signin_mint, arg::text("access")),
      host::command("morva_signin_share", Runs::Task, signin::morva_signin_share, arg::text("ticket")),
      host::command("morva_signin_state", Runs::MainThread, signin::morva_signin_state),
      host::command("morva_signin_forget", Runs::Task, signin::morva_signin_forget),
      host::command("morva_signin_forget_here", Runs::Task, signin::morva_signin_forget_here),
      host::command("morva_talvex_begin", Runs::MainThread, talvex::morva_talvex_begin,
                    arg::state<TalvexInstallState>("slot"), arg::text("filename"), arg::optional_unsigned("total")),
      host::command("morva_talvex_chunk", Runs::MainThread, talvex::morva_talvex_chunk,
                    arg::state<TalvexInstallState>("slot"), arg::text("data")),
      host::command("morva_talvex_cancel", Runs::MainThread, talvex::morva_talvex_cancel,
                    arg::state<TalvexInstallState>("slot")),
      host::command("morva_talvex_install", Runs::Task, talvex::morva_talvex_install,
                    arg::state<TalvexInstallState>("slot"), arg::optional_text("kind")),
      host::command("morva_talvex_installed", Runs::Task, talvex::morva_talvex_installed),
      host::command("morva_talvex_launch", Runs::MainThread, talvex::morva_talvex_launch, arg::text("path")),
      host::command("morva_update_begin", Runs::MainThread, talvex::morva_update_begin,
                    arg::state<UpdateDownloadState>("slot"), arg::text("filename"), arg::optional_unsigned("total")),
      host::command("morva_update_chunk", Runs::MainThread, talvex::morva_update_chunk,
                    arg::state<UpdateDownloadState>("slot"), arg::text("data")),
      host::command("morva_update_install", Runs::MainThread, talvex::morva_update_install,
                    arg::state<UpdateDownloadState>("slot")),
  });
  return table;
}

}  // namespace

bool dispatch_command(host::Invocation& call) { return commands().dispatch(call); }

bool invoke_handler_shim(host::Invocation& call) { return dispatch_command(call); }

std::size_t command_count() { return commands().size(); }

}  // namespace shell
