#include "signin_tasks.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_calls.h"

namespace shell_signin {
namespace {

using signin::NetError;
using testing::FakeCalls;
using testing::stored_text;

constexpr const char* kOldToken = "refresh-old-0123456789";
constexpr const char* kTicket = "ticket-0123456789abcdef";

struct TaskCase {
  const char* name;
  std::function<void(FakeCalls&)> arrange;
  const char* error;  // null: success
  std::vector<std::string> mint_calls;
};

// The mint's calls; the adopt makes the same without the ticket request.
std::vector<std::string> adopt_calls_of(std::vector<std::string> mint_calls) {
  std::erase_if(mint_calls, [](const std::string& call) { return call.starts_with("ticket "); });
  for (auto& call : mint_calls) {
    if (call == std::string("exchange ") + kTicket) call = "exchange page-ticket";
  }
  return mint_calls;
}

TEST(SigninTasks, MintAndAdoptFailures) {
  const std::string ticket_call = "ticket access-from-page";
  const std::string exchange_call = std::string("exchange ") + kTicket;
  const std::vector<TaskCase> cases = {
      {"success", [](FakeCalls&) {}, nullptr, {"lock", ticket_call, exchange_call, "store", "unlock"}},
      {"lock not obtained", [](FakeCalls& c) { c.lock_free = false; }, "busy", {"lock"}},
      {"ticket refused", [](FakeCalls& c) { c.ticket_fails = NetError::Refused; }, "refused",
       {"lock", ticket_call, "unlock"}},
      {"ticket not answered", [](FakeCalls& c) { c.ticket_fails = NetError::Unavailable; },
       "unavailable", {"lock", ticket_call, "unlock"}},
      {"ticket reply unusable", [](FakeCalls& c) { c.ticket_fails = NetError::BadReply; }, "bad-reply",
       {"lock", ticket_call, "unlock"}},
      {"session refused", [](FakeCalls& c) { c.exchange_fails = NetError::Refused; }, "refused",
       {"lock", ticket_call, exchange_call, "unlock"}},
      {"session not answered", [](FakeCalls& c) { c.exchange_fails = NetError::Unavailable; },
       "unavailable", {"lock", ticket_call, exchange_call, "unlock"}},
      {"session reply unusable", [](FakeCalls& c) { c.exchange_fails = NetError::BadReply; },
       "bad-reply", {"lock", ticket_call, exchange_call, "unlock"}},
      {"empty refresh token",
       [](FakeCalls& c) { c.exchange_reply = signin::SessionTokens{"u-7", "a", ""}; }, "no-vault",
       {"lock", ticket_call, exchange_call, "unlock"}},
      {"user id too long",
       [](FakeCalls& c) { c.exchange_reply = signin::SessionTokens{std::string(65, 'u'), "a", kOldToken}; },
       "no-vault", {"lock", ticket_call, exchange_call, "unlock"}},
      {"store fails", [](FakeCalls& c) { c.store_fails = true; }, "no-vault",
       {"lock", ticket_call, exchange_call, "store", "unlock"}},
  };
  for (const bool mint : {true, false}) {
    for (const TaskCase& test : cases) {
      if (!mint && std::string_view(test.name).starts_with("ticket")) continue;  // the adopt asks for none
      SCOPED_TRACE(std::string(mint ? "mint: " : "adopt: ") + test.name);
      FakeCalls calls;
      calls.stored = stored_text("u-1", kOldToken);
      test.arrange(calls);
      const TaskOutcome outcome = mint ? run_mint(calls, "access-from-page") : run_adopt(calls, "page-ticket");
      EXPECT_EQ(calls.log, mint ? test.mint_calls : adopt_calls_of(test.mint_calls));
      EXPECT_EQ(calls.held, 0);
      const auto record = signin::parse_shared_record(calls.stored.value_or(""));
      ASSERT_TRUE(record);
      if (test.error == nullptr) {
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome.value());
        EXPECT_EQ(record->user_id, "u-7");
        EXPECT_EQ(record->refresh_token, "refresh-from-ticket-0123");
      } else {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().display_text(), test.error);
        EXPECT_EQ(record->refresh_token, kOldToken) << "a failed task leaves the record as it was";
      }
    }
  }
}

TEST(SigninTasks, BlankArgumentsFailBeforeTheLock) {
  for (const char* blank : {"", " ", "\t\n ", "\u3000\u00a0"}) {
    FakeCalls calls;
    const TaskOutcome minted = run_mint(calls, blank);
    ASSERT_FALSE(minted);
    EXPECT_EQ(minted.error().display_text(), "bad-token");
    const TaskOutcome adopted = run_adopt(calls, blank);
    ASSERT_FALSE(adopted);
    EXPECT_EQ(adopted.error().display_text(), "bad-ticket");
    EXPECT_TRUE(calls.log.empty()) << "no lock, no request";
  }
}

TEST(SigninTasks, ArgumentsGoOutExactlyAsReceived) {
  FakeCalls calls;
  ASSERT_TRUE(run_mint(calls, "  access with spaces "));
  EXPECT_EQ(calls.log.at(1), "ticket   access with spaces ");
  FakeCalls adopt;
  ASSERT_TRUE(run_adopt(adopt, " t "));
  EXPECT_EQ(adopt.log.at(1), "exchange  t ");
}

TEST(SigninTasks, PlatformErrorsMapToTheirTexts) {
  EXPECT_EQ(signin_error_of(NetError::Refused), signin::SigninError::refused());
  EXPECT_EQ(signin_error_of(NetError::Unavailable), signin::SigninError::other("unavailable"));
  EXPECT_EQ(signin_error_of(NetError::BadReply), signin::SigninError::other("bad-reply"));
}

}  // namespace
}  // namespace shell_signin
