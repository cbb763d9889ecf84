// Table tests of the parser on addresses this program deals with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace {

struct ParseCase {
  const char* input;
  const char* base;  // nullptr: none
  bool ok;
  const char* href;
  const char* hostname;
  std::optional<std::uint16_t> port;
  const char* pathname;
};

class UrlParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTable, Parses) {
  const ParseCase& test = GetParam();
  std::optional<url::Url> base;
  if (test.base != nullptr) {
    base = url::parse(test.base);
    ASSERT_TRUE(base.has_value()) << test.base;
  }
  const auto parsed = url::parse(test.input, base ? &*base : nullptr);
  ASSERT_EQ(parsed.has_value(), test.ok) << test.input;
  if (!parsed) return;
  EXPECT_EQ(parsed->href(), test.href);
  EXPECT_EQ(parsed->hostname(), test.hostname);
  EXPECT_EQ(parsed->port, test.port);
  EXPECT_EQ(parsed->pathname(), test.pathname);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParseTable,
    ::testing::Values(
        ParseCase{"https://CONSOLE.morva.io:8443/x?y", nullptr, true,
                  "https://console.morva.io:8443/x?y", "console.morva.io", 8443, "/x"},
        ParseCase{"http://example.com:80/a/../b", nullptr, true, "http://example.com/b",
                  "example.com", std::nullopt, "/b"},
        ParseCase{"  \thttps://münchen.example/\n", nullptr, true,
                  "https://xn--mnchen-3ya.example/", "xn--mnchen-3ya.example", std::nullopt, "/"},
        ParseCase{"../c?q#f", "https://morva.io/a/b/", true, "https://morva.io/a/c?q#f", "morva.io",
                  std::nullopt, "/a/c"},
        ParseCase{"http://0x7f.1/", nullptr, true, "http://127.0.0.1/", "127.0.0.1", std::nullopt, "/"},
        ParseCase{"http://[0:0::1]:8080/", nullptr, true, "http://[::1]:8080/", "[::1]", 8080, "/"},
        ParseCase{"file:///C|/x", nullptr, true, "file:///C:/x", "", std::nullopt, "/C:/x"},
        ParseCase{"https://morva.io:65536/", nullptr, false, "", "", std::nullopt, ""},
        ParseCase{"https://exa mple.com/", nullptr, false, "", "", std::nullopt, ""},
        ParseCase{"http://1.2.3.4.5/", nullptr, false, "", "", std::nullopt, ""},
        ParseCase{"no scheme here", nullptr, false, "", "", std::nullopt, ""}));

TEST(UrlParse, InvalidUtf8BecomesReplacementCharacter) {
  const auto parsed = url::parse("https://morva.io/\xC3\x28\xFF?\xE2\x82#\xF0\x9F");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->href(), "https://morva.io/%EF%BF%BD(%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(url::parse("https://mor\xFFva.io/").has_value());
}

TEST(UrlParse, OriginOfSpecialAndOpaqueUrls) {
  EXPECT_EQ(url::parse("https://morva.io:8443/x")->origin(), "https://morva.io:8443");
  EXPECT_EQ(url::parse("data:text/plain,hi")->origin(), "null");
  EXPECT_EQ(url::parse("blob:https://morva.io/id")->origin(), "https://morva.io");
}

TEST(UrlParse, HostParserAndDomainToAscii) {
  EXPECT_EQ(url::parse_host("EXAMPLE.com", false), "example.com");
  EXPECT_EQ(url::parse_host("%31%32%37.0.0.1", false), "127.0.0.1");
  EXPECT_EQ(url::parse_host("a b", true), std::nullopt);
  EXPECT_EQ(url::parse_host("h\xC3\xA9llo", true), "h%C3%A9llo");
  EXPECT_EQ(url::domain_to_ascii("B\xC3\xBC\x63her.de"), "xn--bcher-kva.de");
  EXPECT_EQ(url::domain_to_ascii(""), std::nullopt);
}

}  // namespace
