// Text to speech through speech-dispatcher's command-line client `spd-say`.
// All three run on the main thread; the lookup and the cancel run hold it
// while they run, the speaking process is never waited for.
#pragma once

#include <optional>
#include <string>

#include "host/command_table.h"

namespace shell {

host::CommandResult tts_available(const host::Invocation& call);
host::CommandResult tts_speak(const host::Invocation& call, std::string text, std::optional<std::string> lang,
                              std::optional<double> rate);
host::CommandResult tts_stop(const host::Invocation& call);

}  // namespace shell
