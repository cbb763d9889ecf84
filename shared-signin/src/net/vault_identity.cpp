#include <string>
#include <vector>

#include "signin/vault.h"

namespace signin {

std::string vault_service_name(std::string_view domain) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    labels.push_back(domain.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  std::string service;
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
    if (!service.empty() || label != labels.rbegin()) service += '.';
    service += *label;
  }
  service += ".desktop.signin";
  return service;
}

VaultIdentity vault_identity(std::string_view domain) {
  return VaultIdentity{vault_service_name(domain), "shared"};
}

Result<VaultEntry, VaultError> open_vault_entry(const VaultIdentity& identity) {
  if (identity.service.empty() || identity.user.empty()) {
    return fail(VaultError{"the secret-store identity needs a service and a user"});
  }
  return VaultEntry{identity.service, identity.user};
}

}  // namespace signin
