#include "speech_commands.h"

#include "host/process.h"
#include "speech_text.h"

namespace shell {
namespace {

constexpr const char* kSpeechTool = "spd-say";

// Whether `which` finds the speech tool on the search path; asked anew on
// every call.
bool find_speech_tool() {
  host::ProcessSpec spec;
  spec.program = "which";
  spec.args = {kSpeechTool};
  spec.input = host::Stream::Inherit;
  spec.output = host::Stream::Null;
  spec.errors = host::Stream::Null;
  const auto status = host::run_process(spec);
  return status && status->signal == 0 && status->code == 0;
}

// Silences whatever speech-dispatcher is saying; how it ends is not our
// business.
void cancel_speech() {
  host::ProcessSpec spec;
  spec.program = kSpeechTool;
  spec.args = {"-C"};
  spec.input = host::Stream::Inherit;
  (void)host::run_process(spec);
}

// Only main-thread commands touch it, so it needs no lock.
struct AvailabilityCache {
  bool probed = false;
  bool available = false;
};

AvailabilityCache& availability() {
  static AvailabilityCache cache;
  return cache;
}

}  // namespace

host::CommandResult tts_available(const host::Invocation&) {
  AvailabilityCache& cache = availability();
  if (!cache.probed) {
    cache.available = find_speech_tool();
    cache.probed = true;
  }
  return host::Json(cache.available);
}

host::CommandResult tts_speak(const host::Invocation&, std::string text, std::optional<std::string> lang,
                              std::optional<double> rate) {
  if (!find_speech_tool()) return host::Error{"no tts backend", host::ErrorKind::Unavailable};
  const std::string_view spoken = first_scalars(text, kSpeechTextLimit);
  if (nothing_to_speak(spoken)) return host::Json(nullptr);
  cancel_speech();

  host::ProcessSpec spec;
  spec.program = kSpeechTool;
  spec.args = speak_arguments(static_cast<float>(rate.value_or(1.0)), lang, spoken);
  spec.input = host::Stream::Inherit;
  spec.output = host::Stream::Null;
  spec.errors = host::Stream::Null;
  const auto started = host::start_process(spec);
  if (!started) return started.error();
  return host::Json(nullptr);
}

host::CommandResult tts_stop(const host::Invocation&) {
  if (find_speech_tool()) cancel_speech();
  return host::Json(nullptr);
}

}  // namespace shell
