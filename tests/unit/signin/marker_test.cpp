#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "signin/context.h"
#include "signin/marker.h"
#include "support/test_support.h"

namespace {

struct StampCase {
  std::string name;
  std::string content;
  std::int64_t expected;
};

void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

class SignedOutMarker : public testing::TestWithParam<StampCase> {};

TEST_P(SignedOutMarker, ReadsTheStamp) {
  const auto& c = GetParam();
  signin_test::TempDir dir;
  signin_test::write_file(dir.path() / "signed-out-at", c.content);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignedOutMarker,
    testing::Values(StampCase{"padded", " 1700000000000\n", 1'700'000'000'000},
                    StampCase{"negative", "-5", -5}, StampCase{"plus", "+7", 7},
                    StampCase{"unicode_space", "\xC2\xA0" "12\xE2\x80\x83", 12},
                    StampCase{"min", "-9223372036854775808", INT64_MIN},
                    StampCase{"max", "9223372036854775807", INT64_MAX},
                    StampCase{"two_numbers", "1 2", 0}, StampCase{"empty", "", 0},
                    StampCase{"lone_plus", "+", 0}, StampCase{"exponent", "1e3", 0},
                    StampCase{"above_max", "9223372036854775808", 0},
                    StampCase{"double_sign", "+-5", 0}, StampCase{"not_utf8", "5\xff", 0}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(SignedOutMarkerFile, MissingReadsZero) {
  signin_test::TempDir dir;
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir.path() / "absent"), 0);
}

TEST(SignedOutMarkerFile, LinkIsNotFollowed) {
  signin_test::TempDir dir;
  signin_test::write_file(dir.path() / "elsewhere", "42\n");
  ASSERT_EQ(::symlink((dir.path() / "elsewhere").c_str(), (dir.path() / "signed-out-at").c_str()), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  EXPECT_FALSE(signin::write_signed_out_at(dir.path(), 43));
  EXPECT_EQ(signin_test::read_file(dir.path() / "elsewhere"), "42\n");
}

TEST(SignedOutMarkerFile, DirectoryThroughALinkIsNotUsed) {
  signin_test::TempDir dir;
  signin_test::write_file(dir.path() / "signed-out-at", "42\n");
  const auto link = dir.path().parent_path() / (dir.path().filename().string() + "-link");
  ASSERT_EQ(::symlink(dir.path().c_str(), link.c_str()), 0);
  EXPECT_EQ(signin::read_signed_out_at(link), 0);
  EXPECT_FALSE(signin::write_signed_out_at(link, 43));
  ::unlink(link.c_str());
}

TEST(SignedOutMarkerFile, WriteCreatesAPrivateDirectoryAndReadsBack) {
  signin_test::TempDir dir;
  const auto nested = dir.path() / "a" / "b";
  ASSERT_TRUE(signin::write_signed_out_at(nested, -12));
  EXPECT_EQ(signin_test::read_file(nested / "signed-out-at"), "-12\n");
  EXPECT_EQ(signin::read_signed_out_at(nested), -12);
  struct stat info {};
  ASSERT_EQ(::stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_TRUE(signin::write_signed_out_at(nested, 7));
  EXPECT_EQ(signin_test::read_file(nested / "signed-out-at"), "7\n");
}

TEST(NextSignedOutStamp, AlwaysGrows) {
  EXPECT_EQ(signin::next_signed_out_stamp(1000, 0), 1000);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, 1000), 1001);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, 5000), 5001);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, INT64_MAX), 1000);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, -5), 1000);
}

}  // namespace
