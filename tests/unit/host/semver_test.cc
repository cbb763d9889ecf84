/*
 * Checks that parse_semver splits a version into three numbers, pre-release and build text, and
 * refuses incomplete or malformed input such as "1.0", "01.0.0" and "1.0.0-".
 */
#include "host/semver.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(SemVer, ParsesVersionsAndRefusesOthers) {
  EXPECT_EQ(parse_semver("1.0.0"), (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(parse_semver("10.20.30-rc.1+build.5"), (SemVer{10, 20, 30, "rc.1", "build.5"}));
  EXPECT_EQ(parse_semver("0.1.2+meta"), (SemVer{0, 1, 2, "", "meta"}));
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1..0", "-1.0.0",
                          "1.0.0-a..b", " 1.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace host
