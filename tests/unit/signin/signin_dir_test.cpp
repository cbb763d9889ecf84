#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "signin/signin_dir.h"
#include "support/test_support.h"

namespace {

using signin_test::ScopedEnv;

struct DirCase {
  std::string name;
  std::optional<std::string> override_dir;
  std::optional<std::string> runtime_dir;
  std::optional<std::string> tmpdir;
  std::optional<std::string> home;
  std::string expected;
};

void PrintTo(const DirCase& c, std::ostream* out) { *out << c.name; }

class SigninDir : public testing::TestWithParam<DirCase> {};

TEST_P(SigninDir, ComputesTheSharedName) {
  const auto& c = GetParam();
  ScopedEnv override_dir("MORVA_SIGNIN_DIR", c.override_dir);
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", c.runtime_dir);
  ScopedEnv tmpdir("TMPDIR", c.tmpdir);
  ScopedEnv home("HOME", c.home);
  EXPECT_EQ(signin::signin_dir().string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SigninDir,
    testing::Values(
        DirCase{"home_unset", std::nullopt, "/run/user/1", std::nullopt, std::nullopt,
                "/run/user/1/morva-signin-84222325"},
        DirCase{"home_user", std::nullopt, "/run/user/1", std::nullopt, "/home/user",
                "/run/user/1/morva-signin-09ba673d"},
        DirCase{"home_not_utf8", std::nullopt, "/run/user/1", std::nullopt, "/home/\xff",
                "/run/user/1/morva-signin-84222325"},
        DirCase{"override_verbatim", "rel/dir", "/run/user/1", std::nullopt, "/home/user",
                "rel/dir"},
        DirCase{"override_empty_ignored", "", "/run/user/1", std::nullopt, "/home/user",
                "/run/user/1/morva-signin-09ba673d"},
        DirCase{"runtime_empty_uses_tmpdir", std::nullopt, "", "/var/tmp", "/home/user",
                "/var/tmp/morva-signin-09ba673d"},
        DirCase{"no_tmpdir_uses_tmp", std::nullopt, std::nullopt, std::nullopt, "/home/user",
                "/tmp/morva-signin-09ba673d"},
        DirCase{"empty_tmpdir_kept", std::nullopt, std::nullopt, "", "/home/user",
                "morva-signin-09ba673d"}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(Fnv1aLow32, MatchesTheKnownValues) {
  EXPECT_EQ(signin::fnv1a_low32(""), 0x84222325u);
  EXPECT_EQ(signin::fnv1a_low32("/home/user"), 0x09ba673du);
}

}  // namespace
