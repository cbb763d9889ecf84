// The permission hook of a window decides the web engine's requests; a
// window without one keeps the engine's own handling.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <stdexcept>
#include <vector>

#include "host/window_handle.h"
#include "window_test_app.h"

namespace window_tests {
namespace {

using host::PermissionDecision;
using host::PermissionKind;
using host::PermissionRequest;

// The outcome of asking for the location: "position", or the error code
// (1 permission denied, 2 position unavailable, 3 timeout).
const char* const kAskLocation =
    "return await new Promise(done => navigator.geolocation.getCurrentPosition("
    "  () => done('position'), error => done('error ' + error.code), {timeout: 10000}));";
const char* const kAskNotifications = "return await Notification.requestPermission();";

struct Seen {
  std::mutex lock;
  std::vector<PermissionRequest> requests;
  void add(const PermissionRequest& request) {
    const std::lock_guard hold(lock);
    requests.push_back(request);
  }
};

void close_window(const host::WindowHandle& window) { EXPECT_TRUE(window.close()); }

// A document remembers a location decision: ask from a fresh one.
std::string ask_location(const host::WindowHandle& window) {
  static int documents = 0;
  const std::string url = "webhost://localhost/index.html?document=" + std::to_string(++documents);
  EXPECT_EQ(window.navigate(url), host::NavigateOutcome::Accepted);
  EXPECT_TRUE(wait_loaded(window, url));
  const auto answer = run_script(window, kAskLocation);
  EXPECT_TRUE(answer) << answer.error().message;
  return answer ? answer.value() : answer.error().message;
}

TEST(PermissionHook, DecidesEachRequestWithTheTopLevelAddress) {
  const host::WindowHandle window = open_window("perm-hook", "other.html");
  Seen seen;
  ASSERT_TRUE(window.set_permission_hook([&seen](const PermissionRequest& request) {
    seen.add(request);
    return request.kind == PermissionKind::Geolocation ? PermissionDecision::Allow : PermissionDecision::Deny;
  }));
  // Allowed: the engine goes on to look for a position, which this machine has none of.
  const std::string location = run_script(window, kAskLocation).value();
  EXPECT_NE(location, "error 1") << "allowed, yet denied";
  EXPECT_TRUE(location == "position" || location == "error 2") << location;
  EXPECT_EQ(run_script(window, kAskNotifications).value(), "denied");

  const std::lock_guard hold(seen.lock);
  ASSERT_EQ(seen.requests.size(), 2u);
  EXPECT_EQ(seen.requests[0].kind, PermissionKind::Geolocation);
  EXPECT_EQ(seen.requests[1].kind, PermissionKind::Notification);
  for (const auto& request : seen.requests) EXPECT_EQ(request.page_url, "webhost://localhost/other.html");
  close_window(window);
}

TEST(PermissionHook, WithoutAHookTheEnginesDefaultStays) {
  const host::WindowHandle window = open_window("perm-default");
  EXPECT_EQ(ask_location(window), "error 1");
  EXPECT_EQ(run_script(window, kAskNotifications).value(), "denied");

  // An empty hook gives the default back too.
  ASSERT_TRUE(window.set_permission_hook([](const PermissionRequest&) { return PermissionDecision::Allow; }));
  EXPECT_NE(ask_location(window), "error 1");
  ASSERT_TRUE(window.set_permission_hook(nullptr));
  EXPECT_EQ(ask_location(window), "error 1");
  close_window(window);
}

TEST(PermissionHook, AHookThatThrowsDenies) {
  const host::WindowHandle window = open_window("perm-throw");
  ASSERT_TRUE(window.set_permission_hook(
      [](const PermissionRequest&) -> PermissionDecision { throw std::runtime_error("no decision"); }));
  EXPECT_EQ(run_script(window, kAskLocation).value(), "error 1");
  close_window(window);
}

}  // namespace
}  // namespace window_tests
