#include "host/acl/authority.h"

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "host/acl/core_commands.h"

namespace host::acl {
namespace {

using nlohmann::json;

// One permission reached from the capability.
struct PermissionRef {
  std::string manifest_key;
  const Permission* permission;
};

// Follows permission references and sets into the list of permissions they
// reach, each once, in the order first reached.
class PermissionCollector {
 public:
  explicit PermissionCollector(const AclMap& manifests) : manifests_(manifests) {}

  Status add_reference(std::string_view reference, std::string_view context_key) {
    if (reference.empty()) return Error{"empty permission reference"};
    if (const auto whole = manifests_.find(std::string(reference)); whole != manifests_.end()) {
      if (!whole->second.default_set) return success();
      return add_set(whole->first, *whole->second.default_set);
    }
    std::string manifest_key(context_key);
    std::string identifier(reference);
    if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      manifest_key = std::string(reference.substr(0, colon));
      identifier = std::string(reference.substr(colon + 1));
    }
    const auto manifest = manifests_.find(manifest_key);
    if (manifest == manifests_.end()) {
      return Error{"unknown permission `" + std::string(reference) + "`: no manifest `" +
                   manifest_key + "`"};
    }
    const PermissionManifest& found = manifest->second;
    if (const auto permission = found.permissions.find(identifier);
        permission != found.permissions.end()) {
      if (seen_permissions_.insert(manifest_key + ':' + identifier).second) {
        reached_.push_back({manifest_key, &permission->second});
      }
      return success();
    }
    if (const auto set = found.permission_sets.find(identifier); set != found.permission_sets.end()) {
      return add_set(manifest->first, set->second);
    }
    if (identifier == "default" && found.default_set) {
      return add_set(manifest->first, *found.default_set);
    }
    return Error{"unknown permission `" + std::string(reference) + "`"};
  }

  std::vector<PermissionRef> take() { return std::move(reached_); }

 private:
  Status add_set(const std::string& manifest_key, const PermissionSet& set) {
    const std::string set_key = manifest_key + ':' + set.identifier;
    if (expanded_sets_.contains(set_key)) return success();
    if (!open_sets_.insert(set_key).second) {
      return Error{"permission set `" + set_key + "` refers to itself"};
    }
    for (const std::string& member : set.permissions) {
      if (auto added = add_reference(member, manifest_key); !added) return added;
    }
    open_sets_.erase(set_key);
    expanded_sets_.insert(set_key);
    return success();
  }

  const AclMap& manifests_;
  std::set<std::string> open_sets_;      // sets being expanded right now
  std::set<std::string> expanded_sets_;  // sets already taken in full
  std::set<std::string> seen_permissions_;
  std::vector<PermissionRef> reached_;
};

// The name a command of a manifest takes in the grant table.
std::string table_name(std::string_view manifest_key, const std::string& command) {
  if (manifest_key == kAppManifestKey) return command;
  std::string_view plugin = manifest_key;
  if (plugin.starts_with(kCoreManifestPrefix)) plugin.remove_prefix(kCoreManifestPrefix.size());
  return core_command_name(plugin, command);
}

Result<std::string> substitute(std::string_view pattern, const PatternValues& values) {
  std::string out;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const auto open = pattern.find('{', at);
    if (open == std::string_view::npos) {
      out += pattern.substr(at);
      break;
    }
    const auto close = pattern.find('}', open);
    if (close == std::string_view::npos) {
      return Error{"URL pattern `" + std::string(pattern) + "`: unterminated placeholder"};
    }
    const auto value = values.find(pattern.substr(open + 1, close - open - 1));
    if (value == values.end()) {
      return Error{"URL pattern `" + std::string(pattern) + "`: unknown placeholder `" +
                   std::string(pattern.substr(open, close - open + 1)) + "`"};
    }
    out += pattern.substr(at, open - at);
    out += value->second;
    at = close + 1;
  }
  return out;
}

Result<std::vector<std::string>> text_list(const json& capability, const char* field) {
  std::vector<std::string> texts;
  const auto found = capability.find(field);
  if (found == capability.end()) return texts;
  if (!found->is_array()) return Error{std::string("capability: `") + field + "` is not a list"};
  for (const json& item : *found) {
    if (!item.is_string()) {
      return Error{std::string("capability: `") + field + "` holds an entry that is not text"};
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::vector<LabelGlob>> compile_globs(const std::vector<std::string>& texts) {
  std::vector<LabelGlob> globs;
  for (const std::string& text : texts) {
    auto glob = LabelGlob::compile(text);
    if (!glob) return glob.error();
    globs.push_back(std::move(glob.value()));
  }
  return globs;
}

// The grants one capability gives to each command it reaches.
struct CapabilityGrants {
  std::vector<ExecutionContext> contexts;
  std::vector<LabelGlob> window_globs;
  std::vector<LabelGlob> webview_globs;
  std::vector<std::string> permissions;
};

Result<CapabilityGrants> read_capability(std::string_view text, const PatternValues& values) {
  const json capability = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (capability.is_discarded() || !capability.is_object()) {
    return Error{"capability is not a JSON object"};
  }
  CapabilityGrants grants;
  auto windows = text_list(capability, "windows");
  if (!windows) return windows.error();
  auto window_globs = compile_globs(windows.value());
  if (!window_globs) return window_globs.error();
  grants.window_globs = std::move(window_globs.value());

  auto webviews = text_list(capability, "webviews");
  if (!webviews) return webviews.error();
  auto webview_globs = compile_globs(webviews.value());
  if (!webview_globs) return webview_globs.error();
  grants.webview_globs = std::move(webview_globs.value());

  if (const auto local = capability.find("local"); local != capability.end()) {
    if (!local->is_boolean()) return Error{"capability: `local` is not true or false"};
    if (local->get<bool>()) grants.contexts.emplace_back(LocalContext{});
  }
  auto remote = text_list(capability, "remote");
  if (!remote) return remote.error();
  for (const std::string& written : remote.value()) {
    auto substituted = substitute(written, values);
    if (!substituted) return substituted.error();
    auto pattern = UrlPattern::compile(substituted.value());
    if (!pattern) return pattern.error();
    grants.contexts.emplace_back(RemoteContext{std::move(pattern.value())});
  }

  auto permissions = text_list(capability, "permissions");
  if (!permissions) return permissions.error();
  grants.permissions = std::move(permissions.value());
  return grants;
}

void add_grants(GrantMap& map, const std::string& name, const CapabilityGrants& capability) {
  std::vector<CommandGrant>& grants = map[name];
  for (const ExecutionContext& context : capability.contexts) {
    grants.push_back({context, capability.window_globs, capability.webview_globs, std::nullopt});
  }
}

}  // namespace

Result<AccessAuthority> resolve_authority(std::span<const std::string_view> manifest_texts,
                                          std::string_view capability_text,
                                          const PatternValues& pattern_values) {
  auto manifests = parse_manifests(manifest_texts);
  if (!manifests) return manifests.error();
  AccessAuthority authority;
  authority.manifests = std::move(manifests.value());
  authority.has_app_manifest = authority.manifests.contains(std::string(kAppManifestKey));

  auto capability = read_capability(capability_text, pattern_values);
  if (!capability) return capability.error();

  PermissionCollector collector(authority.manifests);
  for (const std::string& reference : capability.value().permissions) {
    if (auto added = collector.add_reference(reference, kAppManifestKey); !added) {
      return added.error();
    }
  }
  for (const PermissionRef& reached : collector.take()) {
    for (const std::string& command : reached.permission->commands_allowed) {
      add_grants(authority.allowed, table_name(reached.manifest_key, command), capability.value());
    }
    for (const std::string& command : reached.permission->commands_denied) {
      add_grants(authority.denied, table_name(reached.manifest_key, command), capability.value());
    }
  }
  return authority;
}

}  // namespace host::acl
