/*
 * Feeds the resolver broken manifests and capabilities and checks that each fails with a message
 * naming the cause. A row either uses the shipped manifests with a faulty capability or brings its
 * own manifests. The last test is the counterpart: shared references that look like a loop but
 * must resolve.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "capabilities/bundle.h"
#include "host/acl/authority.h"
#include "shipped_authority.h"

namespace {

using host::acl::resolve_authority;

struct ErrorCase {
  // The views don't own their text, so rows must use literals or other data that lasts for the
  // whole run.
  std::vector<std::string_view> manifests;  // empty: the shipped ones
  const char* capability;
  // A part of the message is enough, so the rest of the wording may change freely.
  const char* error_part;
};

class ResolverError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ResolverError, ReportsWhyItCannotResolve) {
  const ErrorCase& c = GetParam();
  // The span refers to the vector inside the test parameter, which outlives the call.
  std::span<const std::string_view> texts =
      c.manifests.empty() ? capabilities::manifest_texts() : std::span(c.manifests);
  // The real host values are passed so that {platform_host} resolves and a row fails only for the
  // fault it is about.
  auto resolved = resolve_authority(texts, c.capability, acl_test::build_pattern_values());
  ASSERT_FALSE(resolved) << c.capability;
  EXPECT_NE(resolved.error().message.find(c.error_part), std::string::npos)
      << resolved.error().message;
}

// Together these form a cycle: a:default leads to b:default, which leads back to a:default.
// Without detection, following them would not end.
constexpr std::string_view kLoopA = R"j({"manifest": "a", "commands": ["x"], "default": ["b:default"]})j";
constexpr std::string_view kLoopB = R"j({"manifest": "b", "commands": [], "default": ["a:default"]})j";

// The rows go from capability faults (globs, patterns, placeholders, permission names, value
// types) to manifest faults. Rows of the second kind give a capability with no windows and no
// permissions, so the fault must be found in the manifest even though nothing refers to it. The
// text "given twice" covers both a repeated manifest key and a repeated command.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ResolverError,
    testing::Values(
        ErrorCase{{}, R"j({"windows": ["[main]"], "local": true, "permissions": []})j", "label glob"},
        ErrorCase{{}, R"j({"windows": ["main"], "remote": ["https://{platform_host}/(x)"], "permissions": []})j",
                  "unsupported pattern syntax"},
        ErrorCase{{}, R"j({"windows": ["main"], "remote": ["https://{nope}"], "permissions": []})j",
                  "unknown placeholder `{nope}`"},
        ErrorCase{{}, R"j({"windows": ["main"], "remote": ["https://{platform_host"], "permissions": []})j",
                  "unterminated placeholder"},
        ErrorCase{{}, R"j({"windows": ["main"], "local": true, "permissions": ["allow-nothing"]})j",
                  "unknown permission `allow-nothing`"},
        ErrorCase{{}, R"j({"windows": ["main"], "local": true, "permissions": ["fs:default"]})j",
                  "no manifest `fs`"},
        ErrorCase{{}, R"j({"windows": ["main"], "local": true, "permissions": ["core:window:allow-fly"]})j",
                  "unknown permission"},
        ErrorCase{{}, R"j({"windows": ["main"], "local": "yes", "permissions": []})j", "`local`"},
        ErrorCase{{}, R"j(["not", "an", "object"])j", "not a JSON object"},
        ErrorCase{{kLoopA, kLoopB}, R"j({"windows": ["main"], "local": true, "permissions": ["a:default"]})j",
                  "refers to itself"},
        ErrorCase{{R"j({"manifest": "a", "commands": ["x"]})j", R"j({"manifest": "a", "commands": []})j"},
                  R"j({"permissions": []})j", "given twice"},
        ErrorCase{{R"j({"manifest": "a", "commands": ["x", "x"]})j"}, R"j({"permissions": []})j",
                  "given twice"},
        ErrorCase{{R"j({"manifest": "a", "commands": ["Bad-Name"]})j"}, R"j({"permissions": []})j",
                  "not snake case"},
        ErrorCase{{R"j({"manifest": "a", "commands": "x"})j"}, R"j({"permissions": []})j", "not a list"},
        ErrorCase{{R"j({"commands": []})j"}, R"j({"permissions": []})j", "no key"},
        ErrorCase{{R"j({"manifest": )j"}, R"j({"permissions": []})j", "not a JSON object"}));

// core:c:default is reached through core:a and through core:b, and allow-x once more directly.
// Command x still gets a single grant, for the one local context, and y none because no reached
// set names it. None of the manifests is the app's, so the flag stays off.
TEST(Resolver, ASetReachedTwiceIsNoCycle) {
  const std::vector<std::string_view> manifests = {
      R"j({"manifest": "core:a", "commands": [], "default": ["core:c:default"]})j",
      R"j({"manifest": "core:b", "commands": [], "default": ["core:c:default", "core:c:allow-x"]})j",
      R"j({"manifest": "core:c", "commands": ["x", "y"], "default": ["allow-x"]})j"};
  auto resolved = resolve_authority(
      manifests, R"j({"windows": ["main"], "local": true, "permissions": ["core:a:default", "core:b"]})j",
      {});
  ASSERT_TRUE(resolved) << resolved.error().message;
  ASSERT_EQ(resolved->allowed.size(), 1u);
  EXPECT_EQ(resolved->allowed.at("plugin:c|x").size(), 1u);
  EXPECT_FALSE(resolved->has_app_manifest);
}

}  // namespace
