/*
 * Runs commands through a table and reads what each one answered from a recording channel. An
 * entry joins a name, a thread choice, a body and one descriptor per decoded parameter; dispatch
 * finds the entry by name, decodes the parameters and lets the body's result or the first decoding
 * error become the answer. Bodies count their runs or note what they saw, so a test can tell a
 * refused call from one that ran. Main thread commands have answered by the time dispatch returns,
 * while task commands answer later from another thread.
 */
#include "host/command_table.h"

#include "recording_channel.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace host {
namespace {

using test_support::RecordingChannel;

struct Slot {
  int id = 7;
};

// Keeps the channel next to the invocation whose responder shares it, so the test can still read
// the answer after the dispatch.
struct Call {
  Invocation invocation;
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
};

// The state is passed as a plain pointer: the caller keeps it alive until the command has run.
// Null stands for an application that manages no state.
Call make_call(std::string command, Payload payload, ManagedState* state = nullptr) {
  Call call;
  call.invocation.command = std::move(command);
  call.invocation.payload = std::move(payload);
  call.invocation.responder = Responder(call.channel);
  call.invocation.state = state;
  return call;
}

// A command shaped like the download begin: state, then a text, then an
// optional unsigned.
CommandEntry begin_like(int* ran) {
  // The descriptors at the end pair up by position with the body's parameters after the
  // Invocation: state with slot, text with name, optional_unsigned with total. Moving one means
  // moving the other.
  return command(
      "begin", Runs::MainThread,
      [ran](const Invocation&, std::shared_ptr<Slot> slot, std::string name,
            std::optional<std::uint64_t> total) -> CommandResult {
        ++*ran;
        return Json{{"slot", slot->id}, {"name", name}, {"total", total ? Json(*total) : Json(nullptr)}};
      },
      arg::state<Slot>("slot"), arg::text("filename"), arg::optional_unsigned("total"));
}

TEST(CommandTable, DecodesStatesFirstThenArgumentsInOrder) {
  int ran = 0;
  const CommandTable table({begin_like(&ran)});
  ManagedState state;
  state.manage(std::make_shared<Slot>());

  struct Case {
    const char* what;
    Json payload;
    ManagedState* state;
    std::string error;  // empty: the body runs
  };
  // Where both arguments are bad, filename is the number 1 and total a text, and only the filename
  // error is expected: decoding stops at the first failure.
  const Case cases[] = {
      {"both given", {{"filename", "a.deb"}, {"total", 5}, {"id", "extra keys are ignored"}}, &state, ""},
      {"optional null is absent", {{"filename", "a.deb"}, {"total", nullptr}}, &state, ""},
      {"missing state names its parameter", {{"filename", "a.deb"}}, nullptr,
       "state not managed for field `slot` on command `begin`; it must be registered before the command can run"},
      {"the first failing argument wins", {{"filename", 1}, {"total", "x"}}, &state,
       "invalid args `filename` for command `begin`: invalid type: integer `1`, expected a string"},
      {"missing required key", {{"total", 1}}, &state,
       "invalid args `filename` for command `begin`: command begin missing required key filename"},
      {"null for a required key", {{"filename", nullptr}}, &state,
       "invalid args `filename` for command `begin`: invalid type: null, expected a string"},
      {"fraction for an unsigned", {{"filename", "a"}, {"total", 1.5}}, &state,
       "invalid args `total` for command `begin`: invalid type: floating point `1.5`, expected u64"},
  };
  for (const Case& c : cases) {
    // One table entry serves all rows and counts through this variable, so it starts from zero for
    // each.
    ran = 0;
    Call call = make_call("begin", c.payload, c.state);
    // True means that the name was found, not that the command succeeded; a decoding error is also
    // true here and shows up in the channel.
    ASSERT_TRUE(table.dispatch(call.invocation)) << c.what;
    ASSERT_EQ(call.channel->answer.count, 1) << c.what;
    if (c.error.empty()) {
      EXPECT_TRUE(call.channel->answer.ok) << c.what;
      EXPECT_EQ(ran, 1) << c.what;
      EXPECT_EQ(call.channel->answer.value.at("slot"), 7) << c.what;
    } else {
      EXPECT_EQ(call.channel->answer.error, c.error) << c.what;
      // Decoding is complete before the body starts, so a bad last argument such as total 1.5
      // still leaves the body without a run.
      EXPECT_EQ(ran, 0) << c.what;
    }
  }
}

TEST(CommandTable, BytesPayloadFailsEveryNamedArgument) {
  int ran = 0;
  const CommandTable table({begin_like(&ran)});
  ManagedState state;
  // With the slot managed, the state decodes and the error can only come from the first named
  // argument.
  state.manage(std::make_shared<Slot>());
  Call call = make_call("begin", std::vector<std::uint8_t>{1, 2}, &state);
  ASSERT_TRUE(table.dispatch(call.invocation));
  EXPECT_EQ(call.channel->answer.error,
            "invalid args `filename` for command `begin`: command begin expected a value for key filename but the IPC "
            "call used a bytes payload");
}

TEST(CommandTable, LongWrongValuesAreEchoedAsAShortPrefix) {
  const CommandTable table({command(
      "size", Runs::MainThread, [](const Invocation&, double) -> CommandResult { return Json(nullptr); },
      arg::number("width"))});
  // Of the 50,000,000 characters, the error repeats 64 and then gives the full byte count, so its
  // length does not grow with the input.
  Call call = make_call("size", Json{{"width", std::string(50'000'000, 'x')}});
  ASSERT_TRUE(table.dispatch(call.invocation));
  EXPECT_EQ(call.channel->answer.error, "invalid args `width` for command `size`: invalid type: string \"" +
                                            std::string(64, 'x') + "...\" (50000000 bytes), expected a number");
}

TEST(CommandTable, ALargeTextReachesTheBodyWithoutACopy) {
  const char* seen = nullptr;
  const CommandTable table({command(
      "chunk", Runs::MainThread,
      [&seen](const Invocation&, std::string data) -> CommandResult {
        seen = data.data();
        return Json(data.size());
      },
      arg::text("data"))});
  // 3 << 20 is 3,145,728 characters, far more than a string stores inside its own object. The text
  // is therefore on the heap, where a move keeps its address and a copy changes it.
  Json payload = {{"data", std::string(3 << 20, 'A')}};
  // Refers to the string inside the JSON value; a copy taken here would have another address. It
  // has to be read before the payload is moved away.
  const char* original = payload["data"].get_ref<const std::string&>().data();
  Call call = make_call("chunk", std::move(payload));
  ASSERT_TRUE(table.dispatch(call.invocation));
  EXPECT_EQ(call.channel->answer.value, 3 << 20);
  // Equal addresses show that the text was moved at every step from the payload to the body's
  // parameter.
  EXPECT_EQ(seen, original);
}

TEST(CommandTable, UnknownNamesAreLeftUnanswered) {
  const CommandTable table({});
  Call call = make_call("tts_Stop", Json::object());
  // An unknown name gives false and leaves the responder unused, so the answer is still the
  // caller's to give.
  EXPECT_FALSE(table.dispatch(call.invocation));
  EXPECT_EQ(call.channel->answer.count, 0);
}

TEST(CommandTable, ABodyThatThrowsAnswersAnError) {
  const CommandTable table({command("boom", Runs::MainThread, [](const Invocation&) -> CommandResult {
    throw std::runtime_error("broken");
  })});
  Call call = make_call("boom", Json::object());
  ASSERT_TRUE(table.dispatch(call.invocation));
  EXPECT_EQ(call.channel->answer.count, 1);
  // The exception's own text, "broken", stays out of the answer; the page side gets only the
  // command name and a fixed phrase.
  EXPECT_EQ(call.channel->answer.error, "boom: internal error");
}

TEST(CommandTable, TaskCommandsAnswerLaterFromAWorker) {
  const auto caller = std::this_thread::get_id();
  // Holds the body back until the test has looked at the channel. The count of 0 after dispatch is
  // thus certain, not a matter of timing.
  std::atomic<bool> release{false};
  std::thread::id ran_on;
  const CommandTable table({command(
      "slow", Runs::Task,
      [&](const Invocation&, std::string op) -> CommandResult {
        ran_on = std::this_thread::get_id();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Json(op);
      },
      arg::text("op"))});
  Call call = make_call("slow", Json{{"op", "size"}});
  ASSERT_TRUE(table.dispatch(call.invocation));
  EXPECT_EQ(call.channel->answer.count, 0);  // the dispatcher returned first
  release = true;
  // Gives the worker 2000 rounds of at least 1 ms, roughly two seconds, and stops early once the
  // channel is done. Only then are the answer and ran_on read.
  for (int i = 0; i < 2000 && !call.channel->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(call.channel->answer.count, 1);
  EXPECT_EQ(call.channel->answer.value, "size");
  EXPECT_NE(ran_on, caller);
}

}  // namespace
}  // namespace host
