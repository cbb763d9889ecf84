/*
 * Checks the access decision for one command from one caller against the authority resolved from
 * the embedded manifests and capability. The table rows run through decide_case, which builds a
 * caller from a window label and a page, and the outcome is either a dispatch with its covering
 * grants or a refusal with its exact text. The single tests after it cover grant order, a remote
 * page with no address, an authority without an app manifest, denials and the splitting of core
 * names. Tests that need a different authority change a copy, because the shared one is const and
 * lives for the whole run.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "host/acl/access_check.h"
#include "host/acl/refusals.h"
#include "shipped_authority.h"

namespace {

using host::acl::Caller;
using host::acl::Decision;
using host::acl::Dispatch;
using host::acl::Refusal;
using acl_test::shipped_authority;

// Marks a row whose page is the app's own. decide_case compares the text, so this word is never
// parsed as an address.
constexpr const char* kLocal = "local";

struct DecisionCase {
  const char* command;
  const char* window;
  const char* page;  // an address, or kLocal
  // Expected: the refusal text, or empty for a dispatch.
  const char* refusal;
  // Rows that expect a refusal leave this at 0 and it is not read for them.
  std::size_t grants = 0;         // covering grants of a dispatch
  // Left null, it is a claim too: the dispatch must then carry no core part, as for tts_speak.
  const char* core_plugin = nullptr;  // set for a core dispatch
  const char* core_command = nullptr;
};

// The window label fills the first two caller fields, so these cases don't tell those two apart.
Decision decide_case(const host::acl::AccessAuthority& authority, const DecisionCase& c) {
  const bool local = std::string(c.page) == kLocal;
  // Declared in this scope because the caller holds only a pointer to it; the address has to live
  // until decide returns.
  std::optional<url::Url> address;
  if (!local) address = acl_test::address(c.page);
  // A local caller gets a null address, a remote one a pointer to the parsed page.
  Caller caller{c.window, c.window, local, address ? &*address : nullptr};
  return host::acl::decide(authority, c.command, caller);
}

class AccessDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(AccessDecision, DispatchesOrRefuses) {
  const DecisionCase& c = GetParam();
  const Decision decision = decide_case(shipped_authority(), c);
  // An empty expected text selects the dispatch branch, so a row can't expect a refusal with an
  // empty message.
  if (std::string(c.refusal).empty()) {
    const auto* dispatch = std::get_if<Dispatch>(&decision);
    // The refusal message is read only when this assertion fails, that is, when the decision holds
    // no Dispatch.
    ASSERT_NE(dispatch, nullptr) << std::get<Refusal>(decision).message;
    EXPECT_EQ(dispatch->grants.size(), c.grants);
    if (c.core_plugin) {
      ASSERT_TRUE(dispatch->core.has_value());
      EXPECT_EQ(dispatch->core->plugin, c.core_plugin);
      EXPECT_EQ(dispatch->core->command, c.core_command);
    } else {
      EXPECT_FALSE(dispatch->core.has_value());
    }
  } else {
    const auto* refusal = std::get_if<Refusal>(&decision);
    ASSERT_NE(refusal, nullptr) << c.command;
    // Whole texts are compared, so a change of wording in the refusal breaks these rows.
    EXPECT_EQ(refusal->message, c.refusal);
  }
}

// The path, query and dots in the version show that only scheme, host and port decide for the
// shipped patterns.
constexpr const char* kPanel = "https://console.morva.io/app/market?standalone=1&sv=1.0.0.12";

// The grant counts follow from the page. The panel address fits its own pattern and the subdomain
// one, giving 2; a.b.morva.io fits only the subdomain one, giving 1; a local page fits only the
// local grant, giving 1; morva.io itself fits none and is refused. Port 443 is the https default
// and changes nothing, while 8443 is refused. Labels are case-sensitive, and a core name of an
// unknown plugin gets the same ACL text as any other refused command.
INSTANTIATE_TEST_SUITE_P(
    ShippedCapability, AccessDecision,
    testing::Values(
        // The platform host is matched by its own pattern and by the subdomain one.
        DecisionCase{"morva_window_ctl", "main", kPanel, "", 2},
        DecisionCase{"morva_window_ctl", "morva-game", kPanel,
                     "Command morva_window_ctl not allowed by ACL"},
        DecisionCase{"plugin:window|title", "morva-game", kPanel,
                     "Command plugin:window|title not allowed by ACL"},
        DecisionCase{"kivo_devtools", "morva-game", kPanel,
                     "Command kivo_devtools not allowed by ACL"},
        DecisionCase{"kivo_devtools", "main", kPanel, "", 2},
        DecisionCase{"foo", "main", kPanel, "Command foo not allowed by ACL"},
        DecisionCase{"MORVA_WINDOW_CTL", "main", kPanel, "Command MORVA_WINDOW_CTL not allowed by ACL"},
        DecisionCase{"plugin:window|title", "main", kPanel, "", 2, "window", "title"},
        DecisionCase{"plugin:webview|internal_toggle_devtools", "main", kPanel, "", 2, "webview",
                     "internal_toggle_devtools"},
        DecisionCase{"plugin:window|set_title", "main", kPanel,
                     "Command plugin:window|set_title not allowed by ACL"},
        DecisionCase{"plugin:nothing|title", "main", kPanel,
                     "Command plugin:nothing|title not allowed by ACL"},
        DecisionCase{"plugin:window", "main", kPanel, "Command plugin:window not allowed by ACL"},
        DecisionCase{"morva_app_ready", "main", kLocal, "", 1},
        DecisionCase{"plugin:path|join", "main", kLocal, "", 1, "path", "join"},
        DecisionCase{"morva_app_ready", "morva-game", kLocal,
                     "Command morva_app_ready not allowed by ACL"},
        DecisionCase{"tts_speak", "morva-battle-", kPanel, "", 2},
        DecisionCase{"tts_speak", "morva-battle-x/y", kPanel, "", 2},
        DecisionCase{"tts_speak", "private-7", "https://play.morva.io/", "", 2},
        DecisionCase{"tts_speak", "Main", kPanel, "Command tts_speak not allowed by ACL"},
        DecisionCase{"tts_speak", "main2", kPanel, "Command tts_speak not allowed by ACL"},
        DecisionCase{"tts_speak", "main", "https://console.morva.io:443/x", "", 2},
        DecisionCase{"tts_speak", "main", "https://console.morva.io:8443/",
                     "Command tts_speak not allowed by ACL"},
        DecisionCase{"tts_speak", "main", "http://console.morva.io/",
                     "Command tts_speak not allowed by ACL"},
        DecisionCase{"tts_speak", "main", "https://a.b.morva.io/p?q#f", "", 1},
        DecisionCase{"tts_speak", "main", "https://morva.io/",
                     "Command tts_speak not allowed by ACL"},
        DecisionCase{"tts_speak", "main", "https://example.org/",
                     "Command tts_speak not allowed by ACL"}));

// The four grants of a command are local, console, play and subdomain, in that order. The play
// page fits the last two, hence indexes 2 and 3.
TEST(AccessDecision, CoveringGrantsKeepTableOrder) {
  const url::Url page = acl_test::address("https://play.morva.io/");
  const auto grants = host::acl::covering_grants(shipped_authority(), "morva_open_window",
                                                 Caller{"main", "main", false, &page});
  ASSERT_EQ(grants.size(), 2u);
  const auto& all = shipped_authority().allowed.at("morva_open_window");
  // Addresses are compared, not contents: the result points into the authority's own table, so the
  // authority must outlive it.
  EXPECT_EQ(grants[0], &all[2]);
  EXPECT_EQ(grants[1], &all[3]);
}

// The command and window would both be covered; the null address alone leaves the result empty,
// and no remote pattern is taken as matching.
TEST(AccessDecision, RemotePageWithoutAddressMatchesNothing) {
  EXPECT_TRUE(host::acl::covering_grants(shipped_authority(), "tts_speak",
                                         Caller{"main", "main", false, nullptr})
                  .empty());
}

// With the flag off, a local call of an own command is dispatched even though neither the command
// nor the window morva-game is covered. It carries no grants, since none was looked up to allow
// it.
TEST(AccessDecision, WithoutAppManifestLocalOwnCommandsSkipTheCheck) {
  host::acl::AccessAuthority authority = shipped_authority();
  authority.has_app_manifest = false;
  const Decision own = decide_case(authority, {"anything", "morva-game", kLocal, ""});
  ASSERT_TRUE(std::holds_alternative<Dispatch>(own));
  EXPECT_TRUE(std::get<Dispatch>(own).grants.empty());
  // Core commands and remote pages are still checked.
  EXPECT_TRUE(std::holds_alternative<Refusal>(
      decide_case(authority, {"plugin:window|title", "morva-game", kLocal, ""})));
  EXPECT_TRUE(std::holds_alternative<Refusal>(
      decide_case(authority, {"anything", "main", kPanel, ""})));
}

// The denial reuses the grants that allow the command, so both tables cover this caller, and the
// refusal must win.
TEST(AccessDecision, ACoveringDenialWins) {
  host::acl::AccessAuthority authority = shipped_authority();
  authority.denied["tts_speak"] = authority.allowed.at("tts_speak");
  const Decision decision = decide_case(authority, {"tts_speak", "main", kPanel, ""});
  ASSERT_TRUE(std::holds_alternative<Refusal>(decision));
  EXPECT_EQ(std::get<Refusal>(decision).message, "Command tts_speak not allowed by ACL");
}

// Everything after the first bar belongs to the command, bars included. Without a bar the name
// still counts as a core one, with an empty command; without the plugin: prefix there is no split
// at all.
TEST(AccessDecision, SplitsCoreNamesAtTheFirstBar) {
  auto split = host::acl::split_core_command("plugin:window|a|b");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->plugin, "window");
  EXPECT_EQ(split->command, "a|b");
  split = host::acl::split_core_command("plugin:window");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->plugin, "window");
  EXPECT_EQ(split->command, "");
  EXPECT_FALSE(host::acl::split_core_command("tts_speak"));
  EXPECT_EQ(host::acl::core_command_name("window", "title"), "plugin:window|title");
}

TEST(AccessDecision, RefusalTexts) {
  EXPECT_EQ(host::acl::not_allowed_by_acl("foo"), "Command foo not allowed by ACL");
  EXPECT_EQ(host::acl::plugin_not_found("nothing"), "plugin nothing not found");
  EXPECT_EQ(host::acl::command_not_found("kivo_devtools"), "Command kivo_devtools not found");
}

}  // namespace
