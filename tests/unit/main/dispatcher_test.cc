/*
 * Sends commands by name through dispatch_command, with a channel that records replies, and checks
 * which names are known, in what order arguments fail and that commands answer before the call
 * returns. One helper builds the invocation and reduces what was recorded to an Outcome, which the
 * tests compare. Managed state is passed in by pointer and is null where a command has to do
 * without it.
 */
#include "dispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "download_slots.h"
#include "host/json.h"
#include "recording_channel.h"

namespace shell {
namespace {

// `reply` holds a single key, "value" on success or "error" on failure, and keeps its default when
// nothing was answered.
struct Outcome {
  bool handled = false;
  int answers = 0;
  host::Json reply;
};

// The channel is read as soon as dispatch_command returns, so an answer given later from another
// thread would not be counted.
Outcome dispatch(const std::string& command, host::Json payload, host::ManagedState* state) {
  auto channel = std::make_shared<test_support::RecordingChannel>();
  host::Invocation call;
  call.command = command;
  call.payload = std::move(payload);
  call.window = host::CallingWindow{nullptr, "main", "https://console.morva.io/app/market"};
  call.responder = host::Responder(channel);
  call.state = state;
  Outcome outcome;
  outcome.handled = dispatch_command(call);
  outcome.answers = channel->answer.count;
  if (channel->answer.count > 0) {
    outcome.reply = channel->answer.ok ? host::Json{{"value", channel->answer.value}}
                                       : host::Json{{"error", channel->answer.error}};
  }
  return outcome;
}

TEST(Dispatcher, KnowsTheProgramsCommandsButNotTheBrowserOnes) {
  // Adding or removing a command means changing this number as well.
  EXPECT_EQ(command_count(), 23u);
  // An unknown name must be left both unhandled and unanswered. "tts_Stop" and the empty string
  // show that near misses do not match.
  for (const char* name : {"kivo_devtools", "kivo_private_window", "kivo_set_options", "tts_Stop", ""}) {
    const Outcome outcome = dispatch(name, host::Json::object(), nullptr);
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 0) << name;
  }
}

TEST(Dispatcher, DownloadCommandsDecodeTheirSlotFirst) {
  // Both fields are wrong on purpose, so the error that comes back reveals the decoding order:
  // first the slot, which fails here for want of state, then `filename`, before `total` is
  // reported.
  const host::Json both_wrong = {{"filename", 1}, {"total", -1}};
  EXPECT_EQ(dispatch("morva_update_begin", both_wrong, nullptr).reply.at("error"),
            "state not managed for field `slot` on command `morva_update_begin`; it must be registered before the "
            "command can run");

  host::ManagedState state;
  state.manage(std::make_shared<talvex::UpdateDownloadState>());
  state.manage(std::make_shared<talvex::TalvexInstallState>());
  const Outcome outcome = dispatch("morva_update_begin", both_wrong, &state);
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_EQ(outcome.reply.at("error"),
            "invalid args `filename` for command `morva_update_begin`: invalid type: integer `1`, expected a string");
}

TEST(Dispatcher, MainThreadCommandsAnswerBeforeReturning) {
  // The sign-in state then answers without asking the machine's secret store.
  ::setenv("MORVA_SHARED_SIGNIN", "0", 1);
  host::ManagedState state;
  state.manage(std::make_shared<talvex::TalvexInstallState>());
  // Exactly one answer must already be recorded when the call returns: zero would mean it was put
  // off, two that the responder was used twice.
  for (const char* name : {"tts_available", "morva_app_ready", "morva_signin_state", "morva_talvex_cancel"}) {
    const Outcome outcome = dispatch(name, host::Json::object(), &state);
    EXPECT_TRUE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 1) << name;
  }
  EXPECT_EQ(dispatch("tts_speak", {{"lang", "fa"}}, &state).reply.at("error"),
            "invalid args `text` for command `tts_speak`: command tts_speak missing required key text");
}

}  // namespace
}  // namespace shell
