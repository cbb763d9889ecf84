#include "path_text.h"

#include <gtest/gtest.h>

namespace talvex {
namespace {

TEST(Utf8Lossy, ReplacesEachIllFormedSubsequenceOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/a.deb", "/tmp/a.deb"},
      {"/t\xC3\xA9/\xF0\x9F\x98\x80", "/t\xC3\xA9/\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC3", r},
      {"\xE2\x82", r},                  // a truncated sequence is one replacement
      {"\xE2\x82" "x", r + "x"},
      {"\xED\xA0\x80", r + r + r},      // surrogates: the lead cannot continue
      {"\xC0\xAF", r + r},              // over-long form
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80\x80", r + r},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_lossy(bytes), text);
}

}  // namespace
}  // namespace talvex
