/*
 * Checks what the resolver makes of the embedded manifests and capability: which permissions
 * exist, which commands end up allowed, and which grants each of them carries. The first tests
 * read the manifests, the middle ones the allowed table of the shared authority, and the last two
 * resolve small capabilities of their own against the same manifests. The expected numbers depend
 * on each other, so a command added to a manifest changes several of them at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "capabilities/bundle.h"
#include "host/acl/authority.h"
#include "host/acl/core_commands.h"
#include "shipped_authority.h"

namespace {

using host::acl::AccessAuthority;
using host::acl::CommandGrant;
using host::acl::LocalContext;
using host::acl::RemoteContext;
using acl_test::shipped_authority;

// The 26 app commands, sorted. The test compares them with the allowed table in its iteration
// order, so a new name must go in at its sorted place and not at the end.
const std::vector<std::string> kOwnCommands = {
    "kivo_devtools",          "kivo_private_window",    "kivo_set_options",
    "morva_app_ready",        "morva_gate_open",        "morva_gate_show",
    "morva_open_app_window",  "morva_open_window",      "morva_signin_forget",
    "morva_signin_forget_here", "morva_signin_mint",    "morva_signin_share",
    "morva_signin_state",     "morva_talvex_begin",     "morva_talvex_cancel",
    "morva_talvex_chunk",     "morva_talvex_install",   "morva_talvex_installed",
    "morva_talvex_launch",    "morva_update_begin",     "morva_update_chunk",
    "morva_update_install",   "morva_window_ctl",       "tts_available",
    "tts_speak",              "tts_stop"};

// Order matters in this comparison. The app key comes first because an underscore sorts before a
// lower-case letter, and core comes before the longer keys that start with it.
TEST(GrantResolution, HoldsTheElevenManifestsInKeyOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : shipped_authority().manifests) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event",
                                            "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview",
                                            "core:window"}));
}

// Each command yields one allow- and one deny- permission, so every count here is twice the number
// of commands: the 26 own commands give 52, and core:window with 78 gives 156. The core manifest
// has no commands, only a default set.
TEST(GrantResolution, ManifestsHoldTheTwoPermissionsOfEveryCommand) {
  const std::map<std::string, std::size_t> expected_permissions = {
      {"__app-acl__", 52}, {"core", 0},        {"core:app", 30},       {"core:event", 8},
      {"core:image", 10},  {"core:menu", 44},  {"core:path", 16},      {"core:resources", 2},
      {"core:tray", 24},   {"core:webview", 36}, {"core:window", 156}};
  std::size_t total = 0;
  for (const auto& [key, manifest] : shipped_authority().manifests) {
    // The lookup throws for a key that is not listed, so an additional manifest can't pass
    // unnoticed.
    EXPECT_EQ(manifest.permissions.size(), expected_permissions.at(key)) << key;
    EXPECT_TRUE(manifest.permission_sets.empty()) << key;
    // The app manifest is the one without a default set, which is why naming it as a whole grants
    // nothing.
    EXPECT_EQ(manifest.default_set.has_value(), key != "__app-acl__") << key;
    total += manifest.permissions.size();
    for (const auto& [identifier, permission] : manifest.permissions) {
      EXPECT_EQ(identifier, permission.identifier);
      const bool allow = identifier.starts_with("allow-");
      // This must stop the test on any other prefix, because the code below treats whatever is not
      // allow- as deny-.
      ASSERT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
      // The command has to stand in the list that fits the prefix, and the opposite list has to be
      // empty.
      const auto& named = allow ? permission.commands_allowed : permission.commands_denied;
      const auto& other = allow ? permission.commands_denied : permission.commands_allowed;
      ASSERT_EQ(named.size(), 1u) << identifier;
      EXPECT_TRUE(other.empty()) << identifier;
      // 6 and 5 are the lengths of the two prefixes. From allow-morva-open-window this leaves
      // morva-open-window, the kebab form of morva_open_window.
      EXPECT_EQ(identifier.substr(allow ? 6 : 5), host::acl::kebab_case(named.front()));
    }
  }
  // 26 own and 163 core commands, two permissions each: 2 * 189 = 378.
  EXPECT_EQ(total, 378u);

  const auto& app = shipped_authority().manifests.at("__app-acl__");
  EXPECT_EQ(app.permissions.at("allow-morva-open-window").commands_allowed,
            std::vector<std::string>{"morva_open_window"});
  EXPECT_EQ(app.permissions.at("deny-morva-open-window").commands_denied,
            std::vector<std::string>{"morva_open_window"});
  // Identifiers are unique per manifest only.
  EXPECT_TRUE(shipped_authority().manifests.at("core:resources").permissions.contains("allow-close"));
  EXPECT_TRUE(shipped_authority().manifests.at("core:window").permissions.contains("allow-close"));
}

// The references stay in the order in which the manifest gives them, which is not alphabetical:
// path comes first and app fifth.
TEST(GrantResolution, CoreDefaultSetRefersToTheNinePluginSetsInOrder) {
  const auto& core = shipped_authority().manifests.at("core").default_set;
  ASSERT_TRUE(core.has_value());
  EXPECT_EQ(core->identifier, "default");
  EXPECT_EQ(core->description, "");
  EXPECT_EQ(core->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default",
                                      "core:window:default", "core:webview:default",
                                      "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default",
                                      "core:tray:default"}));
}

TEST(GrantResolution, AllowsTheOwnCommandsAndTheCoreDefaults) {
  const AccessAuthority& authority = shipped_authority();
  EXPECT_TRUE(authority.has_app_manifest);
  EXPECT_TRUE(authority.denied.empty());
  // 26 own commands and the 92 core commands counted per plugin below.
  EXPECT_EQ(authority.allowed.size(), 118u);

  std::vector<std::string> own;
  std::map<std::string, std::size_t> per_plugin;
  for (const auto& [name, grants] : authority.allowed) {
    // A name that splits is a core command and is counted under its plugin; any other is an own
    // command.
    if (auto core = host::acl::split_core_command(name)) {
      ++per_plugin[core->plugin];
    } else {
      own.push_back(name);
    }
  }
  EXPECT_EQ(own, kOwnCommands);
  // Only the defaults are granted, which can be far fewer than a plugin has: 28 of 78 for window
  // and 4 of 18 for webview.
  EXPECT_EQ(per_plugin, (std::map<std::string, std::size_t>{
                            {"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22}, {"path", 8},
                            {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}}));

  for (const char* granted :
       {"plugin:window|title", "plugin:window|internal_toggle_maximize",
        "plugin:webview|internal_toggle_devtools", "plugin:app|register_listener",
        "plugin:resources|close", "plugin:event|emit_to"}) {
    EXPECT_TRUE(authority.allowed.contains(granted)) << granted;
  }
  // These exist in the manifests but are in no default set that the capability reaches. Near
  // namesakes differ: internal_toggle_maximize is granted, toggle_maximize is not.
  for (const char* refused : {"plugin:window|set_title", "plugin:window|close",
                              "plugin:window|toggle_maximize", "plugin:webview|webview_close",
                              "plugin:app|app_hide"}) {
    EXPECT_FALSE(authority.allowed.contains(refused)) << refused;
  }
}

// The capability gives every permission the same contexts, so each command has one local grant
// followed by one per remote pattern, in the order of the capability's list. Other tests rely on
// these positions.
TEST(GrantResolution, EveryCommandCarriesTheSameFourGrants) {
  const std::vector<std::string> remote_patterns = {"https://console.morva.io",
                                                    "https://play.morva.io", "https://*.morva.io"};
  for (const auto& [name, grants] : shipped_authority().allowed) {
    ASSERT_EQ(grants.size(), 4u) << name;
    EXPECT_TRUE(std::holds_alternative<LocalContext>(grants[0].context)) << name;
    // Grant 0 is the local one, so the remote grant i belongs to pattern i - 1.
    for (std::size_t i = 1; i < 4; ++i) {
      const auto* remote = std::get_if<RemoteContext>(&grants[i].context);
      ASSERT_NE(remote, nullptr) << name;
      EXPECT_EQ(remote->pattern.text(), remote_patterns[i - 1]);
    }
    for (const CommandGrant& grant : grants) {
      std::vector<std::string> globs;
      for (const auto& glob : grant.window_globs) globs.push_back(glob.text());
      EXPECT_EQ(globs, (std::vector<std::string>{"main", "morva-battle-*", "private-*"}));
      EXPECT_TRUE(grant.webview_globs.empty());
      EXPECT_FALSE(grant.scope_key.has_value());
    }
  }
}

// Counts every command a plugin has, granted or not, so the numbers are half the permission counts
// above: 15 for app against 30. An unknown plugin gives an empty list and no error.
TEST(GrantResolution, CorePluginCommandsComeFromTheManifests) {
  const std::map<std::string, std::size_t> expected = {
      {"app", 15}, {"event", 4}, {"image", 5}, {"menu", 22}, {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 18}, {"window", 78}};
  for (const auto& [plugin, count] : expected) {
    EXPECT_EQ(host::acl::core_plugin_commands(shipped_authority().manifests, plugin).size(), count)
        << plugin;
  }
  const auto window = host::acl::core_plugin_commands(shipped_authority().manifests, "window");
  EXPECT_NE(std::find(window.begin(), window.end(), "set_title"), window.end());
  EXPECT_TRUE(host::acl::core_plugin_commands(shipped_authority().manifests, "nope").empty());
}

TEST(GrantResolution, TheAppManifestAsAWholeGrantsNothing) {
  // No pattern values are needed, since this capability has no remote addresses with placeholders.
  auto resolved = host::acl::resolve_authority(
      capabilities::manifest_texts(),
      R"({"windows": ["main"], "local": true, "permissions": ["__app-acl__"]})", {});
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_TRUE(resolved->allowed.empty());
  EXPECT_TRUE(resolved->denied.empty());
}

// Deny permissions add nothing to the allowed table. The name core:window:deny-close becomes the
// command plugin:window|close, and the result comes out sorted by command, not in the order of the
// capability.
TEST(GrantResolution, ADenyPermissionFillsTheDeniedMap) {
  auto resolved = host::acl::resolve_authority(
      capabilities::manifest_texts(),
      R"({"windows": ["main"], "local": true, "permissions": ["deny-tts-speak", "core:window:deny-close"]})",
      {});
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_TRUE(resolved->allowed.empty());
  std::vector<std::string> denied;
  for (const auto& [name, grants] : resolved->denied) denied.push_back(name);
  EXPECT_EQ(denied, (std::vector<std::string>{"plugin:window|close", "tts_speak"}));
}

}  // namespace
