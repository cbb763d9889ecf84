/*
 * Table tests for the text helpers behind the sign-in handoff: percent-encoding, reducing an
 * address to a local path, and the session URL that puts encoded values into its query. Both
 * tables share one case type, whose name field labels the generated tests.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "signin/handoff.h"

namespace {

// The name becomes part of a test name, so it must be unique within its table and use only
// letters, digits and underscores.
struct TextCase {
  std::string name;
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class PctEncode : public testing::TestWithParam<TextCase> {};

TEST_P(PctEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(signin::pct_encode(GetParam().input), GetParam().expected);
}

// The last case passes an explicit length because a plain literal would end at its leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, PctEncode,
    testing::Values(TextCase{"empty", "", ""}, TextCase{"blank", " ", "%20"},
                    TextCase{"slash", "/", "%2F"}, TextCase{"tilde", "~", "~"},
                    TextCase{"byte_c3", "\xC3", "%C3"},
                    TextCase{"unreserved", "Az09-._~", "Az09-._~"},
                    TextCase{"reserved", "?&=+#%", "%3F%26%3D%2B%23%25"},
                    TextCase{"nul_and_high", std::string("\0\xff", 2), "%00%FF"}),
    [](const auto& test_info) { return test_info.param.name; });

class SafeReturnPath : public testing::TestWithParam<TextCase> {};

TEST_P(SafeReturnPath, MakesALocalPath) {
  EXPECT_EQ(signin::safe_return_path(GetParam().input), GetParam().expected);
}

// Text before the first slash is dropped, so app/x becomes /x. An address inside a query wins over
// the outer path, which leaves /p.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeReturnPath,
    testing::Values(
        TextCase{"full_address", "https://console.example/app/x?a=1#top", "/app/x?a=1#top"},
        TextCase{"no_path", "https://console.example", "/"},
        TextCase{"query_only", "https://console.example?a=1", "/?a=1"},
        TextCase{"fragment_only", "https://console.example#f", "/#f"},
        TextCase{"double_slash_path", "https://console.example//evil/x", "/evil/x"},
        TextCase{"many_slashes", "////evil", "/evil"},
        TextCase{"only_slashes", "//", "/"},
        TextCase{"trimmed", "  /app/x \n", "/app/x"},
        TextCase{"empty", "", "/"},
        TextCase{"relative", "app/x", "/x"},
        TextCase{"inner_address", "/app?next=https://evil.example/p", "/p"},
        TextCase{"plain_path", "/app/market?standalone=1", "/app/market?standalone=1"}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(SessionHandoffUrl, EncodesTicketAndNext) {
  EXPECT_EQ(signin::session_handoff_url("https://console.example", "t+k/=", "/app/x?a=1&b"),
            "https://console.example/api/sso/session?ticket=t%2Bk%2F%3D&next=%2Fapp%2Fx%3Fa%3D1%26b");
}

}  // namespace
