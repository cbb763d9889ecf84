/*
 * Runs a table of texts through parse_shared_record and checks that each is either accepted with
 * the expected fields or yields no record. Most cases wrap or extend one valid body, so that a
 * rejection points to the part that was added or changed. The accepted cases share version, user
 * and token, which leaves updated_at as the only field the table has to spell out. No keyring or
 * server is involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "signin/record.h"

namespace {

// Long enough to be accepted as a token, unlike the "short" of the short_token case.
const std::string kTok = "abcdefghijklmnop";
// The three required members without the braces, so that a case can add members or trailing text.
// It is built from kTok at startup, so kTok has to stay defined above it.
const std::string kBody = R"("v":1,"user_id":"u1","refresh_token":")" + kTok + R"(")";

// Whether updated_at holds a value is itself the expected verdict. An accepted text that leaves
// the field out expects 0, not nullopt.
struct ReaderCase {
  std::string name;
  std::string text;
  std::optional<std::int64_t> updated_at;  // nullopt: no record
};

// Keeps googletest from printing the whole text, which can be deeply nested or invalid UTF-8.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

// Gives depth opening brackets followed by as many closing ones. The object around them adds a
// level: 127 arrays make 128 levels, which is accepted, and 128 make 129, which is not.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

class StrictReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(StrictReader, AcceptsOrRejects) {
  const auto& c = GetParam();
  const auto record = signin::parse_shared_record(c.text);
  // Fatal on purpose: once both sides agree, a parsed record implies that c.updated_at has a
  // value, so the dereference below is valid. The message is cut to 200 characters to keep nested
  // cases readable.
  ASSERT_EQ(record.has_value(), c.updated_at.has_value()) << c.text.substr(0, 200);
  if (record) {
    EXPECT_EQ(record->v, 1);
    EXPECT_EQ(record->user_id, "u1");
    EXPECT_EQ(record->refresh_token, kTok);
    EXPECT_EQ(record->updated_at, *c.updated_at);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrictReader,
    testing::Values(
        ReaderCase{"plain", "{" + kBody + R"(,"updated_at":5})", 5},
        ReaderCase{"no_updated_at", "{" + kBody + "}", 0},
        ReaderCase{"keys_any_order", R"({"updated_at":7,"refresh_token":")" + kTok +
                                         R"(","user_id":"u1","v":1})", 7},
        ReaderCase{"white_space_around", " \t\r\n{ " + kBody + R"( , "updated_at" : 5 }
)", 5},
        ReaderCase{"extra_key", "{" + kBody + R"(,"x":[1,{"y":null}],"updated_at":5})", 5},
        ReaderCase{"extra_key_every_kind",
                   "{" + kBody + R"(,"a":"s\u00e9\ud83d\ude00","b":-1.5e+3,"c":true,"d":{}})", 0},
        ReaderCase{"escaped_key", R"({"\u0076":1,"user_id":"u1","refresh_token":")" + kTok +
                                      R"("})", 0},
        ReaderCase{"escaped_value", R"({"v":1,"user_id":"u\u0031","refresh_token":")" + kTok +
                                        R"("})", 0},
        ReaderCase{"negative_updated_at", "{" + kBody + R"(,"updated_at":-9223372036854775808})",
                   INT64_MIN},
        ReaderCase{"max_updated_at", "{" + kBody + R"(,"updated_at":9223372036854775807})",
                   INT64_MAX},
        ReaderCase{"depth_128", "{" + kBody + R"(,"x":)" + nested_arrays(127) + "}", 0},
        ReaderCase{"array_three", R"([1,"u1",")" + kTok + R"("])", 0},
        ReaderCase{"array_four", R"([1,"u1",")" + kTok + R"(",9])", 9},
        // Malformed or invalid: no record.
        ReaderCase{"depth_129", "{" + kBody + R"(,"x":)" + nested_arrays(128) + "}", std::nullopt},
        ReaderCase{"v_twice", "{" + kBody + R"(,"v":1})", std::nullopt},
        ReaderCase{"other_key_twice", "{" + kBody + R"(,"x":1,"x":1})", std::nullopt},
        ReaderCase{"v_2", R"({"v":2,"user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"v_float", R"({"v":1.0,"user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"v_exponent", R"({"v":1e0,"user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"v_256", R"({"v":256,"user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"v_string", R"({"v":"1","user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"v_missing", R"({"user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"user_missing", R"({"v":1,"refresh_token":")" + kTok + R"("})", std::nullopt},
        ReaderCase{"token_missing", R"({"v":1,"user_id":"u1"})", std::nullopt},
        ReaderCase{"key_case", R"({"V":1,"user_id":"u1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"updated_at_overflow", "{" + kBody + R"(,"updated_at":9223372036854775808})",
                   std::nullopt},
        ReaderCase{"updated_at_underflow", "{" + kBody + R"(,"updated_at":-9223372036854775809})",
                   std::nullopt},
        ReaderCase{"updated_at_fraction", "{" + kBody + R"(,"updated_at":5.5})", std::nullopt},
        ReaderCase{"updated_at_exponent", "{" + kBody + R"(,"updated_at":5e3})", std::nullopt},
        ReaderCase{"updated_at_null", "{" + kBody + R"(,"updated_at":null})", std::nullopt},
        ReaderCase{"trailing_text", "{" + kBody + "}x", std::nullopt},
        ReaderCase{"two_values", "{" + kBody + "}{}", std::nullopt},
        ReaderCase{"trailing_comma", "{" + kBody + ",}", std::nullopt},
        ReaderCase{"leading_zero", "{" + kBody + R"(,"updated_at":05})", std::nullopt},
        ReaderCase{"lone_surrogate", "{" + kBody + R"(,"x":"\ud800"})", std::nullopt},
        ReaderCase{"raw_control_char", "{" + kBody + ",\"x\":\"a\tb\"}", std::nullopt},
        ReaderCase{"bad_literal", "{" + kBody + R"(,"x":nul})", std::nullopt},
        ReaderCase{"invalid_utf8", "{" + kBody + ",\"x\":\"\xC3\"}", std::nullopt},
        ReaderCase{"not_object", R"("text")", std::nullopt},
        ReaderCase{"empty", "", std::nullopt},
        ReaderCase{"short_token", R"({"v":1,"user_id":"u1","refresh_token":"short"})",
                   std::nullopt},
        ReaderCase{"bad_user", R"({"v":1,"user_id":"u 1","refresh_token":")" + kTok + R"("})",
                   std::nullopt},
        ReaderCase{"array_two", R"([1,"u1"])", std::nullopt},
        ReaderCase{"array_five", R"([1,"u1",")" + kTok + R"(",9,0])", std::nullopt},
        ReaderCase{"array_wrong_type", R"([1,"u1",")" + kTok + R"(","9"])", std::nullopt}),
    [](const auto& test_info) { return test_info.param.name; });

}  // namespace
