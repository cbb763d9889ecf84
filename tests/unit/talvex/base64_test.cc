#include "base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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
                    Case{std::string("QU\0JD", 5), "", true},
                    // Longer texts: whole groups are decoded four symbols at a time.
                    Case{"QUJDREVGR0hJ", "ABCDEFGHI"}, Case{"QUJD REVG\nR0hJ", "ABCDEFGHI"},
                    Case{"QUJ DREVGR0hJ", "ABCDEFGHI"}, Case{"QUJDREVGR0g=QUJD", "ABCDEFGH"},
                    Case{"QUJDREVGRw==", "ABCDEFG"}, Case{"QUJDREVGR0", "ABCDEFG"},
                    Case{"QUJDRE-GR0hJ", "", true}, Case{"QUJDREVGR0h\x80", "", true}));

// Random bytes, encoded, with blanks put in at random places: whatever the
// grouping, the decoder gives the bytes back.
TEST(DecodeBase64, RoundTripsWithBlanksAnywhere) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string text;
    std::uint32_t bits = 0;
    int pending = 0;
    for (const char b : bytes) {
      bits = (bits << 8) | static_cast<unsigned char>(b);
      pending += 8;
      while (pending >= 6) {
        pending -= 6;
        text.push_back(kAlphabet[(bits >> pending) & 63]);
        if (random() % 7 == 0) text.push_back(" \t\r\n"[random() % 4]);
      }
    }
    if (pending > 0) text.push_back(kAlphabet[(bits << (6 - pending)) & 63]);
    const auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes) << text;
  }
}

TEST(DecodeBase64Buffer, IsReservedOnceForTheWholeText) {
  const std::string text(4 * 1000, 'A');
  const auto decoded = decode_base64(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 3000u);
  EXPECT_EQ(decoded->capacity(), 3003u);
}

}  // namespace
}  // namespace talvex
