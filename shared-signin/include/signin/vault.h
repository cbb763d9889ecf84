// The shared record's item in the desktop secret store (Secret Service).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "signin/record.h"
#include "signin/result.h"

namespace signin {

struct VaultIdentity {
  std::string service;
  std::string user;
};

// The labels of `domain` in reverse order joined by dots, then ".desktop.signin".
std::string vault_service_name(std::string_view domain);

// The record's identity for the platform `domain`: its service name and the user "shared".
VaultIdentity vault_identity(std::string_view domain);

// A failure of the secret store, in the store client's own words.
struct VaultError {
  std::string message;
};

// The item's address in the store; opening it talks to nobody.
struct VaultEntry {
  std::string service;
  std::string user;
};

Result<VaultEntry, VaultError> open_vault_entry(const VaultIdentity& identity);

// Sets the item's secret, creating the item in the default collection when missing.
Status<VaultError> vault_store(const VaultIdentity& identity, std::string_view secret);

// Deletes the item; a missing item is success.
Status<VaultError> vault_delete(const VaultIdentity& identity);

// A valid record, none (no item, or a malformed or invalid secret), or an
// error (store unreachable or locked, several items, a secret that is not UTF-8).
Result<std::optional<SharedRecord>, VaultError> read_shared_record(const VaultIdentity& identity);

}  // namespace signin
