#include "installed_apps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace talvex {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  std::string file_name;
  std::string name;
  std::string version;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.file_name; }

class AppNames : public testing::TestWithParam<NameCase> {};

TEST_P(AppNames, NameAndVersionFromTheFileName) {
  EXPECT_EQ(app_name(GetParam().file_name), GetParam().name);
  EXPECT_EQ(app_version(GetParam().file_name), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppNames,
    testing::Values(NameCase{"Foo-1.2.3-x86_64.AppImage", "Foo-1.2.3-x86_64", "1.2.3"},
                    NameCase{"Tool_2.0.AppImage", "Tool_2.0", "2.0"}, NameCase{"App.AppImage", "App", ""},
                    NameCase{"v.1.5.AppImage", "v.1.5", ""},  // the piece begins with a dot
                    NameCase{"bar.APPIMAGE", "bar.APPIMAGE", ""},
                    NameCase{"x.AppImage.AppImage", "x", ""},
                    NameCase{"tool-10..2...AppImage", "tool-10..2..", "10..2"},
                    NameCase{"2.AppImage", "2", "2"},
                    NameCase{"v2-3.1-1.4.AppImage", "v2-3.1-1.4", "3.1"},
                    NameCase{"app 7.1\xE2\x80\x93rc.AppImage", "app 7.1\xE2\x80\x93rc", "7.1"},
                    NameCase{"", "", ""}));

class ScopedHome {
 public:
  explicit ScopedHome(const std::optional<std::string>& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (home) {
      ::setenv("HOME", home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~ScopedHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
};

class InstalledList : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talvex-apps-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    home_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  fs::path home_;
};

TEST_F(InstalledList, ListsTheAppImagesOfTheFolder) {
  const fs::path apps = home_ / "Applications";
  fs::create_directories(apps / "Dir.AppImage");
  for (const char* file : {"Foo-1.2.3-x86_64.AppImage", "bar.APPIMAGE", "readme.txt", "t\xff.AppImage"}) {
    std::ofstream(apps / file) << "x";
  }
  fs::create_symlink("/nowhere", apps / "Link-1.0.appimage");
  const ScopedHome home(home_.string());

  std::vector<host::Json> listed;
  for (const InstalledApp& app : list_installed_apps_task()) listed.push_back(installed_app_json(app));
  std::sort(listed.begin(), listed.end(), [](const host::Json& a, const host::Json& b) { return a["key"] < b["key"]; });
  const std::string folder = apps.string() + "/";
  const std::vector<host::Json> expected = {
      {{"key", "Dir.AppImage"}, {"location", folder + "Dir.AppImage"}, {"name", "Dir"}, {"version", ""}},
      {{"key", "Foo-1.2.3-x86_64.AppImage"},
       {"location", folder + "Foo-1.2.3-x86_64.AppImage"},
       {"name", "Foo-1.2.3-x86_64"},
       {"version", "1.2.3"}},
      {{"key", "Link-1.0.appimage"}, {"location", folder + "Link-1.0.appimage"}, {"name", "Link-1.0.appimage"},
       {"version", "1.0"}},
      {{"key", "bar.APPIMAGE"}, {"location", folder + "bar.APPIMAGE"}, {"name", "bar.APPIMAGE"}, {"version", ""}},
      {{"key", "t\xEF\xBF\xBD.AppImage"},
       {"location", folder + "t\xEF\xBF\xBD.AppImage"},
       {"name", "t\xEF\xBF\xBD"},
       {"version", ""}},
  };
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(installed_app_json(list_installed_apps(apps).front()).dump().find("{\"key\":"), 0u)
      << "keys in alphabetical order";
}

TEST_F(InstalledList, EmptyWithoutAHomeOrAFolder) {
  {
    const ScopedHome home(std::nullopt);
    EXPECT_TRUE(list_installed_apps_task().empty());
  }
  {
    const ScopedHome home(std::string("/tmp/\xff"));
    EXPECT_TRUE(list_installed_apps_task().empty()) << "a home that is not UTF-8";
  }
  const ScopedHome home(home_.string());
  EXPECT_TRUE(list_installed_apps_task().empty()) << "no Applications folder";
  std::ofstream(home_ / "Applications") << "a file";
  EXPECT_TRUE(list_installed_apps_task().empty()) << "not a folder";
}

}  // namespace
}  // namespace talvex
