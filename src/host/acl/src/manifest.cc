#include "host/acl/manifest.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace host::acl {
namespace {

using nlohmann::json;

bool is_snake_case(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Result<std::vector<std::string>> read_text_list(const json& list, std::string_view what) {
  if (!list.is_array()) return Error{std::string(what) + " is not a list"};
  std::vector<std::string> texts;
  for (const json& item : list) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
      return Error{std::string(what) + " holds an entry that is not a non-empty text"};
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Status add_command_permissions(const std::string& key, const std::string& command,
                               PermissionManifest& manifest) {
  if (!is_snake_case(command)) {
    return Error{"manifest `" + key + "`: command `" + command + "` is not snake case"};
  }
  const std::string kebab = kebab_case(command);
  Permission allow{"allow-" + kebab, std::nullopt, {command}, {}};
  Permission deny{"deny-" + kebab, std::nullopt, {}, {command}};
  const bool allow_new = manifest.permissions.emplace(allow.identifier, allow).second;
  const bool deny_new = manifest.permissions.emplace(deny.identifier, deny).second;
  if (!allow_new || !deny_new) {
    return Error{"manifest `" + key + "`: command `" + command + "` given twice"};
  }
  return success();
}

}  // namespace

std::string kebab_case(std::string_view snake) {
  std::string kebab(snake);
  std::replace(kebab.begin(), kebab.end(), '_', '-');
  return kebab;
}

Result<KeyedManifest> parse_manifest(std::string_view json_text) {
  const json document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) {
    return Error{"permission manifest is not a JSON object"};
  }
  const auto key_field = document.find("manifest");
  if (key_field == document.end() || !key_field->is_string() ||
      key_field->get_ref<const std::string&>().empty()) {
    return Error{"permission manifest has no key"};
  }
  KeyedManifest keyed{key_field->get<std::string>(), {}};
  const std::string& key = keyed.key;

  const auto commands_field = document.find("commands");
  if (commands_field == document.end()) return Error{"manifest `" + key + "` has no commands"};
  auto commands = read_text_list(*commands_field, "manifest `" + key + "` commands");
  if (!commands) return commands.error();
  for (const std::string& command : commands.value()) {
    if (auto added = add_command_permissions(key, command, keyed.manifest); !added) {
      return added.error();
    }
  }

  if (const auto default_field = document.find("default"); default_field != document.end()) {
    auto members = read_text_list(*default_field, "manifest `" + key + "` default set");
    if (!members) return members.error();
    keyed.manifest.default_set = PermissionSet{"default", "", std::move(members.value())};
  }

  if (const auto sets_field = document.find("sets"); sets_field != document.end()) {
    if (!sets_field->is_object()) return Error{"manifest `" + key + "` sets is not an object"};
    for (const auto& [identifier, list] : sets_field->items()) {
      auto members = read_text_list(list, "manifest `" + key + "` set `" + identifier + "`");
      if (!members) return members.error();
      keyed.manifest.permission_sets.emplace(identifier,
                                             PermissionSet{identifier, "", std::move(members.value())});
    }
  }
  return keyed;
}

Result<AclMap> parse_manifests(std::span<const std::string_view> json_texts) {
  AclMap manifests;
  for (std::string_view text : json_texts) {
    auto parsed = parse_manifest(text);
    if (!parsed) return parsed.error();
    std::string key = parsed.value().key;
    if (!manifests.emplace(std::move(key), std::move(parsed.value().manifest)).second) {
      return Error{"permission manifest `" + parsed.value().key + "` given twice"};
    }
  }
  return manifests;
}

}  // namespace host::acl
