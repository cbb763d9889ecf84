#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "signin/clock.h"
#include "signin/record.h"

namespace {

using signin::has_non_token_byte;
using signin::shared_record_new;
using signin::shared_record_to_json;

const std::string kToken16 = "abcdefghijklmnop";

struct NewRecordCase {
  std::string name;
  std::string user_id;
  std::string refresh_token;
  bool accepted;
};

void PrintTo(const NewRecordCase& c, std::ostream* out) { *out << c.name; }

class SharedRecordNew : public testing::TestWithParam<NewRecordCase> {};

TEST_P(SharedRecordNew, AppliesTheLimits) {
  const auto& c = GetParam();
  const std::int64_t before = signin::now_ms();
  const auto record = shared_record_new(c.user_id, c.refresh_token);
  ASSERT_EQ(record.has_value(), c.accepted);
  if (record) {
    EXPECT_EQ(record->v, 1);
    EXPECT_EQ(record->user_id, c.user_id);
    EXPECT_EQ(record->refresh_token, c.refresh_token);
    EXPECT_GE(record->updated_at, before);
    EXPECT_LE(record->updated_at, signin::now_ms());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SharedRecordNew,
    testing::Values(
        NewRecordCase{"user_64", std::string(64, 'u'), kToken16, true},
        NewRecordCase{"user_65", std::string(65, 'u'), kToken16, false},
        NewRecordCase{"user_empty", "", kToken16, false},
        NewRecordCase{"user_alphabet", "AZaz09_-", kToken16, true},
        NewRecordCase{"user_dot", "u.1", kToken16, false},
        NewRecordCase{"user_space", "u 1", kToken16, false},
        NewRecordCase{"user_non_ascii", "u\xC3\xA9", kToken16, false},
        NewRecordCase{"token_16", "u1", std::string(16, 't'), true},
        NewRecordCase{"token_4096", "u1", std::string(4096, 't'), true},
        NewRecordCase{"token_15", "u1", std::string(15, 't'), false},
        NewRecordCase{"token_4097", "u1", std::string(4097, 't'), false},
        NewRecordCase{"token_space", "u1", kToken16 + " ", false},
        NewRecordCase{"token_percent", "u1", kToken16 + "%", false},
        NewRecordCase{"token_colon", "u1", kToken16 + ":", false},
        NewRecordCase{"token_non_ascii", "u1", kToken16 + "\xC3\xA9", false},
        NewRecordCase{"token_quote", "u1", kToken16 + "\"", false},
        NewRecordCase{"token_symbols", "u1", kToken16 + "+/=~.-_", true}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(HasNonTokenByte, WorksOnBytes) {
  EXPECT_FALSE(has_non_token_byte(""));
  EXPECT_FALSE(has_non_token_byte("Az09+-./=_~"));
  EXPECT_TRUE(has_non_token_byte(std::string("a\0b", 3)));
  EXPECT_TRUE(has_non_token_byte("\x80"));
  EXPECT_TRUE(has_non_token_byte("a b"));
}

TEST(SharedRecordToJson, WritesTheStoredTextByteForByte) {
  signin::SharedRecord record{1, "u1", "abcdefghijklmnop+/=~", 5};
  EXPECT_EQ(shared_record_to_json(record),
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop+/=~","updated_at":5})");
  record.updated_at = -42;
  EXPECT_EQ(shared_record_to_json(record),
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop+/=~","updated_at":-42})");
}

TEST(SharedRecordToJson, RoundTripsThroughTheReader) {
  const auto record = shared_record_new("user-1", std::string(200, 'k'));
  ASSERT_TRUE(record);
  const auto read = signin::parse_shared_record(shared_record_to_json(*record));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->user_id, record->user_id);
  EXPECT_EQ(read->refresh_token, record->refresh_token);
  EXPECT_EQ(read->updated_at, record->updated_at);
}

TEST(NowMs, IsWallClockMilliseconds) {
  const auto now = signin::now_ms();
  EXPECT_GT(now, 1'600'000'000'000);
  EXPECT_LT(now, 4'000'000'000'000);
}

}  // namespace
