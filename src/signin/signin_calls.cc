/*
 * Forwards each step of the sign-in sequences to the library, using one context held by reference,
 * which must outlive the object. The device lock is the only state of its own: it is held from a
 * successful `lock` until `unlock` or destruction. Two free functions build contexts, one around a
 * directory the caller supplies.
 */
#include "signin_calls.h"

#include "config/build_config.h"
#include "signin/marker.h"

namespace shell_signin {

std::int64_t LibrarySigninCalls::read_marker() { return signin::read_signed_out_at(context_.dir); }

bool LibrarySigninCalls::lock() {
  // Drops a lock this object already holds, so a repeated call does not compete with itself. If
  // taking it again fails, no lock is held.
  unlock();
  auto taken = signin::acquire_device_lock(context_.dir, context_.lock_timeout);
  if (!taken) return false;
  lock_.emplace(std::move(taken).value());
  return true;
}

void LibrarySigninCalls::unlock() {
  // Makes a repeated call harmless, and lets the destructor call this unconditionally.
  if (!lock_) return;
  signin::release_device_lock(*lock_);
  // Emptied so that one acquired lock is not released twice.
  lock_.reset();
}

signin::Result<std::optional<signin::SharedRecord>, signin::VaultError> LibrarySigninCalls::read_record() {
  return signin::read_shared_record(context_.identity);
}

signin::Status<signin::VaultError> LibrarySigninCalls::store_record(const std::string& stored_text) {
  return signin::vault_store(context_.identity, stored_text);
}

signin::Status<signin::VaultError> LibrarySigninCalls::delete_record() {
  return signin::vault_delete(context_.identity);
}

signin::Result<signin::RefreshedTokens, signin::NetError> LibrarySigninCalls::refresh(std::string_view refresh_token) {
  return signin::request_refresh(context_.client, context_.origin, refresh_token);
}

signin::Result<std::string, signin::NetError> LibrarySigninCalls::ticket(std::string_view access_token) {
  return signin::request_ticket(context_.client, context_.origin, access_token);
}

signin::Result<signin::SessionTokens, signin::NetError> LibrarySigninCalls::exchange(std::string_view ticket) {
  return signin::exchange_ticket(context_.client, context_.origin, ticket);
}

signin::SharedSigninContext task_context(std::filesystem::path dir) {
  return signin::SharedSigninContext{signin::vault_identity(config::kPlatformDomain), signin::signin_http_client(),
                                     std::move(dir), signin::kDeviceLockTimeout, std::string(config::kPlatformOrigin)};
}

signin::SharedSigninContext fresh_context() {
  return signin::make_signin_context(std::string(config::kPlatformOrigin), config::kPlatformDomain);
}

}  // namespace shell_signin
