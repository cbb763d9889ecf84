/*
 * Checks that a Responder lets one answer through to its channel, whichever copy or thread gives
 * it, that ManagedState keeps the first object registered for a type, and which event names are
 * valid. The Responder tests keep hold of what the channel writes to, answer through one or more
 * copies, and then look at what arrived.
 */
#include "host/invocation.h"
#include "host/result.h"
#include "host/managed_state.h"
#include "host/event_plugin.h"

#include <gtest/gtest.h>

#include <thread>

namespace host {
namespace {

// Records every answer that reaches the channel.
class RecordingChannel : public Responder::Channel {
 public:
  void resolve(Json value) override { answers.push_back({true, std::move(value), {}}); }
  void reject(std::string error) override { answers.push_back({false, nullptr, std::move(error)}); }
  struct Answer {
    bool ok;
    Json value;
    std::string error;
  };
  // Not guarded by a lock, so it suits answers from one thread; the threaded test counts
  // atomically instead.
  std::vector<Answer> answers;
};

TEST(Responder, PassesValuesAndPlainErrorStrings) {
  auto channel = std::make_shared<RecordingChannel>();
  Responder(channel).resolve(Json{{"a", 1}});
  ASSERT_EQ(channel->answers.size(), 1u);
  EXPECT_TRUE(channel->answers[0].ok);
  EXPECT_EQ(channel->answers[0].value, (Json{{"a", 1}}));

  auto failing = std::make_shared<RecordingChannel>();
  Responder(failing).reject("morva_window_ctl: unknown op");
  ASSERT_EQ(failing->answers.size(), 1u);
  EXPECT_FALSE(failing->answers[0].ok);
  EXPECT_EQ(failing->answers[0].error, "morva_window_ctl: unknown op");
}

TEST(Responder, OnlyTheFirstAnswerOfAnyCopyCounts) {
  auto channel = std::make_shared<RecordingChannel>();
  const Responder first(channel);
  const Responder copy = first;
  EXPECT_FALSE(copy.answered());
  copy.reject("first");
  EXPECT_TRUE(first.answered());
  first.resolve(nullptr);
  // With this, reject, resolve and answer have each been tried, and the two late ones are dropped
  // without an error.
  copy.answer(Result<Json>(Json(1)));
  ASSERT_EQ(channel->answers.size(), 1u);
  EXPECT_EQ(channel->answers[0].error, "first");
}

TEST(Responder, OneAnswerAcrossThreads) {
  struct Counting : Responder::Channel {
    explicit Counting(std::atomic<int>& n) : count(n) {}
    void resolve(Json) override { ++count; }
    void reject(std::string) override { ++count; }
    std::atomic<int>& count;
  };
  std::atomic<int> calls{0};
  const Responder shared(std::make_shared<Counting>(calls));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Odd numbers resolve and even ones reject, so both kinds of answer compete. Each thread holds
    // its own copy of the Responder.
    threads.emplace_back([shared, i] { i % 2 ? shared.resolve(i) : shared.reject("x"); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST(ManagedState, TheFirstRegistrationOfATypeWins) {
  struct Slot {
    int value;
  };
  ManagedState state;
  EXPECT_EQ(state.get<Slot>(), nullptr);
  EXPECT_TRUE(state.manage(std::make_shared<Slot>(Slot{1})));
  // The refused object must not replace the first, so the value read below is still 1.
  EXPECT_FALSE(state.manage(std::make_shared<Slot>(Slot{2})));
  const auto kept = state.get<Slot>();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value, 1);
  EXPECT_EQ(state.get<int>(), nullptr);
}

TEST(EventNames, LettersDigitsAndSeparatorsOnly) {
  for (const char* good : {"morva://update-progress", "a", "x_y/z:1"}) EXPECT_TRUE(is_valid_event_name(good)) << good;
  // The letter outside ASCII is refused too, as are the dot and the empty name.
  for (const char* bad : {"", "a b", "a.b", "ü", "a\"b"}) EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace host
