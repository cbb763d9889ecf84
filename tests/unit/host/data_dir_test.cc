/*
 * Works out the web view's data directory, first from values passed in and then from the process
 * environment. The second form needs HOME and XDG_DATA_HOME changed for the test, which a scope
 * guard does and undoes for every row. The last test covers the addresses of local pages.
 */
#include "host/data_dir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "host/app.h"

namespace host {
namespace {

// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, since setenv or unsetenv may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // Null removes the variable, while "" sets it to an empty value; the cases below need both.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  // Empty when the variable did not exist, which is different from existing with an empty value.
  std::optional<std::string> old_;
};

TEST(DataDir, UnderXdgDataHomeOrLocalShare) {
  EXPECT_EQ(webview_data_dir("io.morva.desktop.market", std::nullopt, "/home/u"),
            "/home/u/.local/share/io.morva.desktop.market");
  EXPECT_EQ(webview_data_dir("io.morva.desktop.market", std::string("/data"), "/home/u"),
            "/data/io.morva.desktop.market");
  EXPECT_EQ(webview_data_dir("io.morva.desktop.market", std::string("/data/"), "/home/u"),
            "/data/io.morva.desktop.market");
  // An empty data home counts as unset and does not lead to "/id".
  EXPECT_EQ(webview_data_dir("id", std::string(""), "/home/u"), "/home/u/.local/share/id");
}

TEST(DataDir, FromTheEnvironmentWithTheUsersHomeWhenHomeIsUnsetOrEmpty) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  // Copied into a string at once, because a later passwd lookup may overwrite the record behind
  // the pointer.
  const std::string from_database = std::string(user->pw_dir) + "/.local/share/id";
  const struct {
    const char* home;
    const char* xdg_data_home;
    std::string expected;
  } cases[] = {
      {"/home/u", nullptr, "/home/u/.local/share/id"},
      {"/home/u", "/data", "/data/id"},
      {nullptr, "/data", "/data/id"},
      {nullptr, nullptr, from_database},
      {"", "", from_database},
  };
  for (const auto& c : cases) {
    // Both guards end with the loop body, so each row starts from the real environment.
    const ScopedEnv home("HOME", c.home);
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    const auto dir = webview_data_dir("id");
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(dir.value(), c.expected) << (c.home ? c.home : "(HOME unset)");
  }
}

TEST(LocalPages, LiveOnTheLocalSchemeAtLocalhost) {
  EXPECT_EQ(local_page_url("index.html"), "webhost://localhost/index.html");
  EXPECT_EQ(local_page_url("/index.html"), "webhost://localhost/index.html");
}

}  // namespace
}  // namespace host
