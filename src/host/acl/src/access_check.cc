#include "host/acl/access_check.h"

#include <algorithm>

#include "host/acl/refusals.h"

namespace host::acl {
namespace {

bool context_matches(const ExecutionContext& context, const Caller& caller) {
  if (caller.page_is_local) return std::holds_alternative<LocalContext>(context);
  const auto* remote = std::get_if<RemoteContext>(&context);
  return remote != nullptr && caller.page_address != nullptr &&
         remote->pattern.matches(*caller.page_address);
}

bool any_matches(const std::vector<LabelGlob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(),
                     [label](const LabelGlob& glob) { return glob.matches(label); });
}

bool label_matches(const CommandGrant& grant, const Caller& caller) {
  return any_matches(grant.webview_globs, caller.webview_label) ||
         any_matches(grant.window_globs, caller.window_label);
}

std::vector<const CommandGrant*> covering(const GrantMap& map, std::string_view command,
                                          const Caller& caller) {
  std::vector<const CommandGrant*> grants;
  const auto found = map.find(command);
  if (found == map.end()) return grants;
  for (const CommandGrant& grant : found->second) {
    if (context_matches(grant.context, caller) && label_matches(grant, caller)) {
      grants.push_back(&grant);
    }
  }
  return grants;
}

}  // namespace

std::vector<const CommandGrant*> covering_grants(const AccessAuthority& authority,
                                                 std::string_view command, const Caller& caller) {
  if (!covering(authority.denied, command, caller).empty()) return {};
  return covering(authority.allowed, command, caller);
}

Decision decide(const AccessAuthority& authority, std::string_view command, const Caller& caller) {
  std::optional<CoreCommand> core = split_core_command(command);
  if (!core && caller.page_is_local && !authority.has_app_manifest) {
    return Dispatch{std::nullopt, {}};
  }
  std::vector<const CommandGrant*> grants = covering_grants(authority, command, caller);
  if (grants.empty()) return Refusal{not_allowed_by_acl(command)};
  return Dispatch{std::move(core), std::move(grants)};
}

}  // namespace host::acl
