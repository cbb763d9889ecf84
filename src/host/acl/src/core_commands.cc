#include "host/acl/core_commands.h"

#include <set>

namespace host::acl {

std::string core_command_name(std::string_view plugin, std::string_view command) {
  std::string name(kCorePluginPrefix);
  name += plugin;
  name += '|';
  name += command;
  return name;
}

std::optional<CoreCommand> split_core_command(std::string_view name) {
  if (!name.starts_with(kCorePluginPrefix)) return std::nullopt;
  std::string_view rest = name.substr(kCorePluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return CoreCommand{std::string(rest), {}};
  return CoreCommand{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::vector<std::string> core_plugin_commands(const AclMap& manifests, std::string_view plugin) {
  std::string key(kCoreManifestPrefix);
  key += plugin;
  const auto found = manifests.find(key);
  if (found == manifests.end()) return {};
  std::set<std::string> commands;
  for (const auto& [identifier, permission] : found->second.permissions) {
    commands.insert(permission.commands_allowed.begin(), permission.commands_allowed.end());
    commands.insert(permission.commands_denied.begin(), permission.commands_denied.end());
  }
  return {commands.begin(), commands.end()};
}

}  // namespace host::acl
