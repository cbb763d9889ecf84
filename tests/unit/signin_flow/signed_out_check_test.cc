#include <gtest/gtest.h>

#include "signed_out_watch.h"

namespace shell_signin {
namespace {

struct FakeWindow final : WatchedWindow {
  bool refuses_load = false;
  bool reports_address = true;
  std::vector<std::string> log;

  void clear() override { log.push_back("clear"); }
  bool clear_then_navigate(const std::string& url) override {
    log.push_back("clear, then load " + url);
    return !refuses_load;
  }
  bool has_address() override {
    log.push_back("address");
    return reports_address;
  }
};

constexpr const char* kStart = "https://console.morva.io/app/market?standalone=1";

TEST(SignedOutCheck, OnlyANewerMarkerResetsTheWindow) {
  struct Case {
    std::int64_t last_seen;
    std::int64_t marker;
    bool resets;
  };
  for (const Case& test : std::vector<Case>{{0, 0, false},
                                            {0, -5, false},
                                            {1700, 1700, false},
                                            {1700, 1699, false},
                                            {0, 1, true},
                                            {-9, -5, true},
                                            {1700, 1701, true}}) {
    SCOPED_TRACE(std::to_string(test.last_seen) + " then " + std::to_string(test.marker));
    FakeWindow window;
    std::atomic<std::int64_t> last_seen{test.last_seen};
    EXPECT_TRUE(check_signed_out(window, kStart, test.marker, last_seen));
    if (test.resets) {
      EXPECT_EQ(window.log, std::vector<std::string>{std::string("clear, then load ") + kStart});
      EXPECT_EQ(last_seen.load(), test.marker);
      // The same stamp is acted on once.
      window.log.clear();
      EXPECT_TRUE(check_signed_out(window, kStart, test.marker, last_seen));
    } else {
      EXPECT_EQ(last_seen.load(), test.last_seen);
    }
    EXPECT_EQ(window.log, std::vector<std::string>{"address"});
  }
}

TEST(SignedOutCheck, ARefusedLoadOrAMissingAddressEndsTheWatch) {
  std::atomic<std::int64_t> last_seen{0};
  FakeWindow refusing;
  refusing.refuses_load = true;
  EXPECT_FALSE(check_signed_out(refusing, kStart, 10, last_seen));

  FakeWindow gone;
  gone.reports_address = false;
  EXPECT_FALSE(check_signed_out(gone, kStart, 10, last_seen));
}

TEST(SignedOutCheck, AStartAddressThatIsNoURLIsClearedButNotLoaded) {
  std::atomic<std::int64_t> last_seen{0};
  FakeWindow window;
  EXPECT_TRUE(check_signed_out(window, "index.html", 10, last_seen));
  EXPECT_EQ(window.log, (std::vector<std::string>{"clear", "address"}));
  EXPECT_EQ(last_seen.load(), 10);
}

}  // namespace
}  // namespace shell_signin
