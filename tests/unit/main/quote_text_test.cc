/*
 * Checks that a text becomes a double-quoted script literal: quotes, backslashes and control
 * characters are escaped, as are invisible or combining characters, while Persian letters pass
 * through as they are.
 */
#include "quote_text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct QuoteCase {
  std::string input;
  std::string quoted;
};

TEST(QuoteText, EscapesWhatCouldEndOrBreakTheLiteral) {
  const QuoteCase cases[] = {
      {"", "\"\""},
      {"https://console.morva.io/app/market?standalone=1&sv=1.0.0.12",
       "\"https://console.morva.io/app/market?standalone=1&sv=1.0.0.12\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"it's", "\"it's\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {std::string("\0" "1\0" "9\0", 5), "\"\\u{0}1\\u{0}9\\0\""},  // never a legacy octal escape
      {"\t\n\r", "\"\\t\\n\\r\""},
      {"\x1b", "\"\\u{1b}\""},
      {"\x7f", "\"\\u{7f}\""},
      {"line\xE2\x80\xA8sep", "\"line\\u{2028}sep\""},
      {"\xE2\x80\xA9", "\"\\u{2029}\""},
      {"\xC2\xA0", "\"\\u{a0}\""},        // no-break space
      {"\xC2\xAD", "\"\\u{ad}\""},        // soft hyphen (Cf)
      {"\xE2\x80\x8B", "\"\\u{200b}\""},  // zero-width space
      {"\xEF\xBB\xBF", "\"\\u{feff}\""},  // byte order mark
      {"\xE3\x80\x80", "\"\\u{3000}\""},  // ideographic space
      {"e\xCC\x81", "\"e\\u{301}\""},     // combining acute: Grapheme_Extend
      {"\xEE\x80\x80", "\"\\u{e000}\""},  // private use
      {"\xD8\xA8\xD8\xA7\xD8\xB2\xD8\xA7\xD8\xB1", "\"\xD8\xA8\xD8\xA7\xD8\xB2\xD8\xA7\xD8\xB1\""},
      {"fa", "\"fa\""},
      {"\xFF", "\"\\u{fffd}\""},  // malformed input
  };
  for (const auto& c : cases) EXPECT_EQ(quote_text(c.input), c.quoted) << c.input;
}

}  // namespace
}  // namespace shell
