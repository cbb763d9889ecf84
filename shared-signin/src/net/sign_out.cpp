/*
 * Gathers what a sign-in operation needs into one context and carries out the sign-out. Under the
 * device lock, sign_out reads the record, sends the logout, deletes the vault item and then writes
 * the marker. Each return after the lock is taken releases it first.
 */
#include <cstdint>
#include <string>

#include "signin/api.h"
#include "signin/clock.h"
#include "signin/context.h"
#include "signin/device_lock.h"
#include "signin/marker.h"
#include "signin/signin_dir.h"

namespace signin {

SharedSigninContext make_signin_context(std::string origin, std::string_view domain) {
  std::filesystem::path dir = signin_dir();
  VaultIdentity identity = vault_identity(domain);
  SigninHttpClient client = signin_http_client();
  return SharedSigninContext{std::move(identity), std::move(client), std::move(dir),
                             kDeviceLockTimeout, std::move(origin)};
}

std::string SigninError::display_text() const {
  switch (kind_) {
    case Kind::Busy: return "busy";
    case Kind::Refused: return "refused";
    case Kind::NoVault: return "no-vault";
    case Kind::Other: return text_;
  }
  return text_;
}

std::int64_t next_signed_out_stamp(std::int64_t now, std::int64_t previous) {
  // The addition is unsigned because signed overflow is undefined. If the clock stands still or
  // runs back the stamp still advances: now 1000 and previous 1000 give 1001.
  const auto after_previous = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1u);
  return now > after_previous ? now : after_previous;
}

Result<bool, SigninError> sign_out(const SharedSigninContext& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_timeout);
  if (!lock) return fail(SigninError::busy());

  auto record = read_shared_record(context.identity);
  if (!record) {
    release_device_lock(lock.value());
    return fail(SigninError::no_vault());
  }
  // Stored text that does not parse also reads as absent, so the delete below runs either way.
  const bool existed = record.value().has_value();
  // The logout needs the token, so it goes out before the item is deleted.
  if (existed) send_logout(context.client, context.origin, record.value()->refresh_token);

  if (!vault_delete(context.identity)) {
    release_device_lock(lock.value());
    return fail(SigninError::no_vault());
  }

  const std::int64_t stamp = next_signed_out_stamp(now_ms(), read_signed_out_at(context.dir));
  (void)write_signed_out_at(context.dir, stamp);

  release_device_lock(lock.value());
  return existed;
}

}  // namespace signin
