/*
 * Holds the plugin command tables against the manifests they are built from. The names in each
 * table must equal the manifest's commands, and each command granted by default must have an
 * implementation behind it. The remaining tests call single commands to check their answers, the
 * decoding of arguments and the error texts.
 */
#include <set>

#include "host/acl/core_commands.h"
#include "plugin_fixture.h"
#include "host/plugins/path_functions.h"
#include "plugin_tables.h"

#include <glib.h>

namespace plugin_tests {
namespace {

// The commands the manifest's default set allows.
std::set<std::string> granted(const host::acl::AclMap& manifests, const std::string& plugin) {
  std::set<std::string> commands;
  // The manifests are keyed with a core: prefix. at throws for a missing key, so a wrong plugin
  // name ends the test and does not pass as an empty grant.
  const auto& manifest = manifests.at("core:" + plugin);
  if (!manifest.default_set) return commands;
  for (const auto& member : manifest.default_set->permissions) {
    const auto& allowed = manifest.permissions.at(member).commands_allowed;
    // Collecting into a set counts a command once even when several permissions allow it, which
    // the total checked further down relies on.
    commands.insert(allowed.begin(), allowed.end());
  }
  return commands;
}

using PluginTables = PluginTest;

TEST_F(PluginTables, NinePluginsInNameOrder) {
  std::vector<std::string> names;
  for (const auto& p : plugins_) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources", "tray", "webview",
                                             "window"}));
}

TEST_F(PluginTables, EachPluginHasExactlyItsManifestsCommands) {
  for (const auto& p : plugins_) {
    // The fixture supplies event without commands, so comparing it with its manifest would fail.
    if (p.name == "event") continue;
    std::vector<std::string> names;
    for (const auto& [name, command] : p.commands) names.push_back(name);
    // Whole sequences are compared, so a missing name, an extra name and a different order all
    // fail.
    EXPECT_EQ(names, host::acl::core_plugin_commands(manifests_, p.name)) << p.name;
  }
}

TEST_F(PluginTables, EveryGrantedCommandIsImplemented) {
  auto resources = std::make_shared<host::plugins::ResourceTable>();
  std::size_t total = 0;
  for (const auto& p : plugins_) {
    if (p.name == "event") continue;
    // The implementations are asked for directly because p.commands also has entries for commands
    // that only answer that they are not offered. Finding a name there would prove nothing.
    const auto implemented = host::plugins::implemented_commands(p.name, resources);
    for (const auto& command : granted(manifests_, p.name)) {
      ++total;
      EXPECT_TRUE(implemented.count(command)) << p.name << "|" << command;
    }
  }
  // Guards the loop itself: if the granted sets came back empty, no check would run and the test
  // would pass without this total.
  EXPECT_EQ(total, 88u);  // 92 granted core commands less the four of event
}

TEST_F(PluginTables, NotGrantedCommandsAnswerThatTheyAreNotOffered) {
  // The command is in the table, otherwise the helper would answer no such command. It must reply
  // exactly once, with an error.
  const Answer answer = call(plugin("window"), "set_title", host::Json{{"title", "x"}});
  EXPECT_EQ(answer.count, 1);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "window: set_title is not offered to pages");
}

TEST_F(PluginTables, AppAnswersWithoutApplicationAndListenerChecks) {
  // The helper passes a null application by default, so these commands have to answer without one.
  EXPECT_EQ(call(plugin("app"), "framework_version", host::Json::object()).value, "0.1.0");
  EXPECT_EQ(call(plugin("app"), "supports_multiple_windows", host::Json::object()).value, true);
  EXPECT_TRUE(call(plugin("app"), "bundle_type", host::Json::object()).value.is_null());
  EXPECT_TRUE(call(plugin("app"), "register_listener", host::Json{{"event", "e"}, {"handler", 3}}).ok);
  EXPECT_TRUE(call(plugin("app"), "remove_listener", host::Json{{"event", "e"}, {"id", 3}}).ok);
  // Leaving out a required key is reported with the name of the argument and of the command.
  EXPECT_EQ(call(plugin("app"), "register_listener", host::Json{{"event", "e"}}).error,
            "invalid args `handler` for command `register_listener`: command register_listener missing required "
            "key handler");
}

TEST_F(PluginTables, PathCommandsDecodeTheirArguments) {
  const auto& path = plugin("path");
  EXPECT_EQ(call(path, "join", host::Json{{"paths", {"a", "b"}}}).value, "a/b");
  EXPECT_EQ(call(path, "basename", host::Json{{"path", "/a/b.txt"}, {"ext", "txt"}}).value, "b");
  EXPECT_EQ(call(path, "is_absolute", host::Json{{"path", "/a"}}).value, true);
  EXPECT_EQ(call(path, "normalize", host::Json{{"path", 5}}).error,
            "invalid args `path` for command `normalize`: invalid type: integer `5`, expected a string");
  // x/../y collapses to y below the temporary directory. The expected path is normalized as well,
  // since the system's value may end in a slash.
  EXPECT_EQ(call(path, "resolve_directory", host::Json{{"directory", "temp"}, {"path", "x/../y"}}).value,
            host::plugins::paths::normalize(std::string(g_get_tmp_dir()) + "/y"));
  EXPECT_EQ(call(path, "resolve_directory", host::Json{{"directory", "nowhere"}}).error,
            "path: unknown directory `nowhere`");
  // Directories of the application need its identifier.
  EXPECT_FALSE(call(path, "resolve_directory", host::Json{{"directory", "app-data"}}).ok);
  // The result depends on the directory the tests run in, so only its being absolute is checked.
  EXPECT_TRUE(call(path, "resolve", host::Json{{"paths", {"q"}}}).value.get<std::string>().starts_with("/"));
}

}  // namespace
}  // namespace plugin_tests
