#include "signin_start.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_calls.h"

namespace shell_signin {
namespace {

using testing::FakeCalls;
using testing::stored_text;

constexpr const char* kOrigin = "https://console.morva.io";
constexpr const char* kStart = "https://console.morva.io/app/market?standalone=1&sv=1.0.0.12";
constexpr const char* kOldToken = "refresh-old-0123456789";
constexpr const char* kRotated = "refresh-rotated-0123456789";

struct StartCase {
  const char* name;
  std::function<void(FakeCalls&)> arrange;
  std::optional<OwnSigninReason> reason;
  std::vector<std::string> calls;
  std::optional<std::string> refresh_token_after;  // none: no record stored afterwards
};

const std::vector<std::string> kAll = {"marker", "lock", "read", std::string("refresh ") + kOldToken, "store",
                                       "ticket access-new", "unlock"};

std::vector<std::string> first(std::size_t count, std::vector<std::string> tail = {}) {
  std::vector<std::string> out(kAll.begin(), kAll.begin() + static_cast<std::ptrdiff_t>(count));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(SigninStart, EveryStepOfTheFailureTable) {
  using R = OwnSigninReason;
  using signin::NetError;
  const std::vector<StartCase> cases = {
      {"success", [](FakeCalls&) {}, std::nullopt, kAll, kRotated},
      {"lock not obtained", [](FakeCalls& c) { c.lock_free = false; }, R::Busy, first(2), kOldToken},
      {"secret store error", [](FakeCalls& c) { c.vault_reachable = false; }, R::NoVault, first(3, {"unlock"}),
       kOldToken},
      {"no record", [](FakeCalls& c) { c.stored.reset(); }, R::NoRecord, first(3, {"unlock"}), std::nullopt},
      {"malformed secret", [](FakeCalls& c) { c.stored = "{\"v\":1,"; }, R::NoRecord, first(3, {"unlock"}),
       std::nullopt},
      {"invalid record", [](FakeCalls& c) { c.stored = stored_text("u 42", kOldToken); }, R::NoRecord,
       first(3, {"unlock"}), std::nullopt},
      {"refresh not answered", [](FakeCalls& c) { c.refresh_fails = NetError::Unavailable; },
       R::Offline, first(4, {"unlock"}), kOldToken},
      {"refresh reply unusable", [](FakeCalls& c) { c.refresh_fails = NetError::BadReply; },
       R::Offline, first(4, {"unlock"}), kOldToken},
      {"refresh refused", [](FakeCalls& c) { c.refresh_fails = NetError::Refused; }, R::Refused,
       first(4, {"delete", "unlock"}), std::nullopt},
      {"rotated token empty",
       [](FakeCalls& c) { c.refresh_reply = signin::RefreshedTokens{"access-new", ""}; }, R::NoVault,
       first(4, {"unlock"}), kOldToken},
      {"rotated token with a space",
       [](FakeCalls& c) { c.refresh_reply = signin::RefreshedTokens{"access-new", "refresh rotated 0123456"}; },
       R::NoVault, first(4, {"unlock"}), kOldToken},
      {"store fails", [](FakeCalls& c) { c.store_fails = true; }, R::NoVault, first(5, {"unlock"}), kOldToken},
      {"ticket refused", [](FakeCalls& c) { c.ticket_fails = NetError::Refused; }, R::Refused,
       first(6, {"delete", "unlock"}), std::nullopt},
      {"ticket not answered", [](FakeCalls& c) { c.ticket_fails = NetError::Unavailable; },
       R::Offline, kAll, kRotated},
      {"ticket reply unusable", [](FakeCalls& c) { c.ticket_fails = NetError::BadReply; }, R::Offline,
       kAll, kRotated},
  };
  for (const StartCase& test : cases) {
    SCOPED_TRACE(test.name);
    FakeCalls calls;
    calls.marker = 1'700'000'000'000;
    calls.stored = stored_text("u-42", kOldToken);
    test.arrange(calls);
    std::atomic<std::int64_t> last_seen{-3};

    const StartOutcome outcome = run_signin_start(calls, kOrigin, kStart, last_seen);

    EXPECT_EQ(outcome.own_signin, test.reason);
    EXPECT_EQ(calls.log, test.calls);
    EXPECT_EQ(calls.held, 0) << "the lock is released on every path that took it";
    EXPECT_EQ(last_seen.load(), 1'700'000'000'000) << "the marker is taken first, whatever follows";
    const auto record = calls.stored ? signin::parse_shared_record(*calls.stored) : std::nullopt;
    EXPECT_EQ(record ? std::optional(record->refresh_token) : std::nullopt, test.refresh_token_after);
    if (record) {
      EXPECT_EQ(record->user_id, "u-42");
    }
    if (test.reason) {
      EXPECT_EQ(outcome.first_address, kStart);
    } else {
      EXPECT_EQ(outcome.first_address,
                "https://console.morva.io/api/sso/session?ticket=ticket-0123456789abcdef"
                "&next=%2Fapp%2Fmarket%3Fstandalone%3D1%26sv%3D1.0.0.12");
    }
  }
}

TEST(SigninStart, TheRotatedRecordIsStampedAnew) {
  FakeCalls calls;
  calls.stored = stored_text("u-42", kOldToken);
  std::atomic<std::int64_t> last_seen{0};
  (void)run_signin_start(calls, kOrigin, kStart, last_seen);
  const auto record = signin::parse_shared_record(*calls.stored);
  ASSERT_TRUE(record);
  EXPECT_GT(record->updated_at, 5);
  EXPECT_EQ(*calls.stored, signin::shared_record_to_json(*record));
}

TEST(SigninStart, TheReturnPathComesFromTheStartAddress) {
  FakeCalls calls;
  calls.stored = stored_text("u-42", kOldToken);
  calls.ticket_reply = std::string("t/+ 0123456789abcdef");
  std::atomic<std::int64_t> last_seen{0};
  const StartOutcome outcome = run_signin_start(calls, kOrigin, "https://console.morva.io//evil/x#top", last_seen);
  EXPECT_EQ(outcome.first_address,
            "https://console.morva.io/api/sso/session?ticket=t%2F%2B%200123456789abcdef&next=%2Fevil%2Fx%23top");
}

TEST(SigninStart, LogTexts) {
  EXPECT_EQ(start_log_text({std::nullopt, "x"}), "start: shared session \u2192 ticket hand-off");
  const std::vector<std::pair<OwnSigninReason, const char*>> reasons = {
      {OwnSigninReason::NoRecord, "start: own sign-in (no-record)"},
      {OwnSigninReason::Refused, "start: own sign-in (refused)"},
      {OwnSigninReason::Offline, "start: own sign-in (offline)"},
      {OwnSigninReason::Busy, "start: own sign-in (busy)"},
      {OwnSigninReason::NoVault, "start: own sign-in (no-vault)"},
  };
  for (const auto& [reason, text] : reasons) EXPECT_EQ(start_log_text({reason, kStart}), text);
}

}  // namespace
}  // namespace shell_signin
