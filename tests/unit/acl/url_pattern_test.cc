/*
 * Compiles address patterns and matches them against parsed URLs, one component at a time. The
 * first table uses the three patterns of the shipped capability, the second patterns that write
 * out a port, path, query or fragment. The last tests show how missing components are filled in
 * and which texts do not compile.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/acl/url_pattern.h"
#include "shipped_authority.h"

namespace {

using host::acl::UrlPattern;

UrlPattern compiled(const std::string& text) {
  auto pattern = UrlPattern::compile(text);
  // The error is read only when compiling has failed.
  EXPECT_TRUE(pattern) << text << ": " << pattern.error().message;
  return std::move(pattern).value();
}

struct MatchCase {
  const char* pattern;
  const char* address;
  bool matches;
};

class UrlPatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(UrlPatternMatch, MatchesComponentByComponent) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(compiled(c.pattern).matches(acl_test::address(c.address)), c.matches)
      << c.pattern << " vs " << c.address;
}

constexpr const char* kPlatform = "https://console.morva.io";
constexpr const char* kSecond = "https://play.morva.io";
// The dot after the star is part of the pattern, so evilmorva.io and the bare morva.io don't
// match, while the star may span several labels, as in a.b.morva.io.
constexpr const char* kAnySub = "https://*.morva.io";

// Addresses are parsed first, which lower-cases the host and drops :443 from https. Both forms
// therefore match a pattern without a port, while 80 and 8443 remain and don't. The host must
// match to its end, so a longer name that begins with the platform host fails.
INSTANTIATE_TEST_SUITE_P(
    ShippedPatterns, UrlPatternMatch,
    testing::Values(
        MatchCase{kPlatform, "https://console.morva.io", true},
        MatchCase{kPlatform, "https://console.morva.io/", true},
        MatchCase{kPlatform, "https://console.morva.io:443/app/market", true},
        MatchCase{kPlatform, "https://CONSOLE.morva.io/", true},
        MatchCase{kPlatform, "https://console.morva.io/app/market?standalone=1&sv=1.0.0.12#top", true},
        MatchCase{kPlatform, "https://console.morva.io/a/b/c?x#", true},
        MatchCase{kPlatform, "https://console.morva.io:8443/", false},
        MatchCase{kPlatform, "https://console.morva.io:80/", false},
        MatchCase{kPlatform, "http://console.morva.io/", false},
        MatchCase{kPlatform, "wss://console.morva.io/", false},
        MatchCase{kPlatform, "https://console.morva.io.evil.example/", false},
        MatchCase{kPlatform, "https://play.morva.io/", false},
        MatchCase{kSecond, "https://play.morva.io/game?id=3#x", true},
        MatchCase{kSecond, "https://console.morva.io/", false},
        MatchCase{kAnySub, "https://a.morva.io/", true},
        MatchCase{kAnySub, "https://a.b.morva.io/x?y#z", true},
        MatchCase{kAnySub, "https://console.morva.io:443/", true},
        MatchCase{kAnySub, "https://morva.io/", false},
        MatchCase{kAnySub, "https://evilmorva.io/", false},
        MatchCase{kAnySub, "https://a.morva.io.evil.example/", false},
        MatchCase{kAnySub, "https://a.morva.io:8443/", false},
        MatchCase{kAnySub, "http://a.morva.io/", false}));

// A written path is exact: /app does not cover /app/more, which takes a star. A lone slash before
// a query leaves the path open, so the pattern with /?a=1 also matches /p?a=1.
INSTANTIATE_TEST_SUITE_P(
    WrittenComponents, UrlPatternMatch,
    testing::Values(MatchCase{"https://x.example/app", "https://x.example/app", true},
                    MatchCase{"https://x.example/app", "https://x.example/app/more", false},
                    MatchCase{"https://x.example/app/*", "https://x.example/app/market", true},
                    MatchCase{"https://x.example:8443", "https://x.example:8443/", true},
                    MatchCase{"https://x.example:8443", "https://x.example/", false},
                    MatchCase{"https://x.example:*", "https://x.example:9/", true},
                    MatchCase{"https://x.example/?a=1", "https://x.example/p?a=1", true},
                    MatchCase{"https://x.example/?a=1", "https://x.example/p?a=2", false},
                    MatchCase{"https://x.example/#f", "https://x.example/#g", false},
                    MatchCase{"*://x.example", "http://x.example/", true}));

// A missing component becomes a star, except the port: it stays empty and then means the scheme's
// default port only.
TEST(UrlPattern, CompletesMissingComponents) {
  const UrlPattern platform = compiled("https://console.morva.io");
  const auto& parts = platform.components();
  EXPECT_EQ(parts.protocol, "https");
  EXPECT_EQ(parts.username, "*");
  EXPECT_EQ(parts.password, "*");
  EXPECT_EQ(parts.hostname, "console.morva.io");
  EXPECT_EQ(parts.port, "");
  EXPECT_EQ(parts.pathname, "*");
  EXPECT_EQ(parts.search, "*");
  EXPECT_EQ(parts.hash, "*");

  // Spelling out the defaults gives the same result: 443 is dropped for https, and the lone slash,
  // empty query and empty fragment all become stars.
  const UrlPattern spelled_out = compiled("https://x.example:443/?#");
  const auto& spelled = spelled_out.components();
  EXPECT_EQ(spelled.port, "");
  EXPECT_EQ(spelled.pathname, "*");
  EXPECT_EQ(spelled.search, "*");
  EXPECT_EQ(spelled.hash, "*");
}

// The list covers a missing scheme or host, a port that is no number, and groups, braces, a plus
// sign and an IPv6 host, all of which fail to compile and are not taken literally.
TEST(UrlPattern, RefusesWhatItCannotRead) {
  for (const char* text : {"console.morva.io", "://x.example", "https://", "https://:8443",
                           "https://x.example:port", "https://:host.example",
                           "https://x.example/(a|b)", "https://{x}.example",
                           "https://x.example/a+", "https://[::1]/"}) {
    EXPECT_FALSE(UrlPattern::compile(text)) << text;
  }
}

}  // namespace
