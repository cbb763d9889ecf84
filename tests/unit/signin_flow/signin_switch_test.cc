#include "signin_switch.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace shell_signin {
namespace {

TEST(SigninSwitch, OffOnlyForAZeroWithWhiteSpaceAround) {
  for (const char* off : {"0", " 0 ", "0\n", "\t0\r\n", "\u00a00\u2028"}) EXPECT_FALSE(signin_switch_from(off)) << off;
  for (const char* on : {"", "00", "false", "off", "0 0", "1", "o"}) EXPECT_TRUE(signin_switch_from(on)) << on;
  EXPECT_TRUE(signin_switch_from(std::nullopt));
}

TEST(SigninSwitch, ReadsTheEnvironmentAtEachCall) {
  ASSERT_EQ(setenv("MORVA_SHARED_SIGNIN", " 0 ", 1), 0);
  EXPECT_FALSE(shared_signin_enabled());
  ASSERT_EQ(setenv("MORVA_SHARED_SIGNIN", "\xff" "0", 1), 0);  // not UTF-8
  EXPECT_TRUE(shared_signin_enabled());
  ASSERT_EQ(unsetenv("MORVA_SHARED_SIGNIN"), 0);
  EXPECT_TRUE(shared_signin_enabled());
}

}  // namespace
}  // namespace shell_signin
