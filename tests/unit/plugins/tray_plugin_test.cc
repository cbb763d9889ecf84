/*
 * Runs the tray plugin's commands with the session bus address pointing at a nonexistent socket,
 * so that creating an icon fails in a predictable way. The fixture swaps the environment variable
 * before each test and restores it afterwards.
 */
#include <cstdlib>

#include "plugin_fixture.h"

namespace plugin_tests {
namespace {

class TrayWithoutHost : public PluginTest {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (old) saved_ = old;
    // Kept apart from the saved text because a variable set to an empty string must come back as
    // empty, not unset.
    had_ = old != nullptr;
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  void TearDown() override {
    if (had_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(TrayWithoutHost, NewAnswersThatThereIsNoHost) {
  const Answer answer = call(plugin("tray"), "new", host::Json{{"options", {{"id", "t"}, {"tooltip", "hi"}}}});
  EXPECT_EQ(answer.count, 1);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "tray: no StatusNotifier host on this desktop");
  // The failed creation must leave no icon under its id, yet removing that id still succeeds.
  EXPECT_TRUE(call(plugin("tray"), "get_by_id", host::Json{{"id", "t"}}).value.is_null());
  EXPECT_TRUE(call(plugin("tray"), "remove_by_id", host::Json{{"id", "t"}}).ok);
}

TEST_F(TrayWithoutHost, CommandsOnAnIconCheckTheResourceId) {
  EXPECT_EQ(call(plugin("tray"), "set_title", host::Json{{"rid", 99}, {"title", "x"}}).error,
            "resource id 99 is invalid");
  // A real resource of another kind gets past the unknown-id check and reaches the kind check.
  const Answer image = call(plugin("image"), "new", host::Json{{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(call(plugin("tray"), "is_visible", host::Json{{"rid", image.value}}).error,
            "resource id " + image.value.dump() + " is not a tray icon");
}

}  // namespace
}  // namespace plugin_tests
