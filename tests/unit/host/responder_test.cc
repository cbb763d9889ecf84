#include "host/invocation.h"
#include "host/managed_state.h"
#include "host/event_plugin.h"

#include <gtest/gtest.h>

#include <thread>

namespace host {
namespace {

// The bridge turns every answer into one reply; the responder must send one.
class RecordingChannel : public Responder::Channel {
 public:
  void send(std::string reply) override {
    if (sent_.exchange(true)) return;
    replies.push_back(std::move(reply));
  }
  std::vector<std::string> replies;
  std::atomic<bool> sent_{false};
};

TEST(Responder, WrapsValuesAndPlainErrorStrings) {
  auto channel = std::make_shared<RecordingChannel>();
  Responder(channel).resolve(Json{{"a", 1}});
  ASSERT_EQ(channel->replies.size(), 1u);
  EXPECT_EQ(Json::parse(channel->replies[0]), (Json{{"ok", true}, {"value", {{"a", 1}}}}));

  auto failing = std::make_shared<RecordingChannel>();
  Responder(failing).reject("morva_window_ctl: unknown op");
  EXPECT_EQ(Json::parse(failing->replies[0]), (Json{{"ok", false}, {"error", "morva_window_ctl: unknown op"}}));
}

TEST(Responder, AnswersCarryInvalidUtf8Safely) {
  auto channel = std::make_shared<RecordingChannel>();
  Responder(channel).reject(std::string("bad \xff byte"));
  EXPECT_TRUE(Json::accept(channel->replies.at(0)));
}

TEST(ManagedState, TheFirstRegistrationOfATypeWins) {
  struct Slot {
    int value;
  };
  ManagedState state;
  EXPECT_EQ(state.get<Slot>(), nullptr);
  EXPECT_TRUE(state.manage(std::make_shared<Slot>(Slot{1})));
  EXPECT_FALSE(state.manage(std::make_shared<Slot>(Slot{2})));
  const auto kept = state.get<Slot>();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value, 1);
  EXPECT_EQ(state.get<int>(), nullptr);
}

TEST(EventNames, LettersDigitsAndSeparatorsOnly) {
  for (const char* good : {"morva://update-progress", "a", "x_y/z:1"}) EXPECT_TRUE(is_valid_event_name(good)) << good;
  for (const char* bad : {"", "a b", "a.b", "ü", "a\"b"}) EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace host
