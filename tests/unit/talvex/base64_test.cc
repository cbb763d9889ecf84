#include "base64.h"

#include <gtest/gtest.h>

#include <string>

namespace talvex {
namespace {

struct Case {
  std::string text;
  std::string bytes;  // what is appended; unused when `bad`
  bool bad = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class DecodeBase64 : public testing::TestWithParam<Case> {};

TEST_P(DecodeBase64, DecodesOrRefuses) {
  const Case& c = GetParam();
  const auto decoded = decode_base64(c.text);
  if (c.bad) {
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().message, "bad base64");
    return;
  }
  ASSERT_TRUE(decoded) << c.text;
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeBase64,
    testing::Values(Case{"QUJD", "ABC"}, Case{"QU JD", "ABC"}, Case{"QUJD\r\n", "ABC"}, Case{"\tQ\nU\rJ D ", "ABC"},
                    Case{"QQ", "A"}, Case{"QQ==", "A"}, Case{"Q", ""}, Case{"QQ==QUJD", "A"}, Case{"QUI", "AB"},
                    Case{"QUJD=-\v\x80", "ABC"}, Case{"", ""}, Case{"=", ""},
                    Case{"+/+/", std::string("\xfb\xff\xbf", 3)}, Case{"AAAA", std::string(3, '\0')},
                    Case{"QUJD-", "", true}, Case{"QUJD_", "", true}, Case{"QU\vJD", "", true},
                    Case{"QU\fJD", "", true}, Case{"QUJD\x80", "", true}, Case{"QU\xc3\xa9", "", true},
                    Case{std::string("QU\0JD", 5), "", true}));

TEST(DecodeBase64Buffer, IsReservedOnceForTheWholeText) {
  const std::string text(4 * 1000, 'A');
  const auto decoded = decode_base64(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 3000u);
  EXPECT_EQ(decoded->capacity(), 3003u);
}

}  // namespace
}  // namespace talvex
