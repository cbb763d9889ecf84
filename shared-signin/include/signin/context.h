// The working set of one sign-in operation, its failure kinds and sign-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "signin/http_client.h"
#include "signin/result.h"
#include "signin/vault.h"

namespace signin {

inline constexpr std::chrono::nanoseconds kDeviceLockTimeout = std::chrono::seconds(3);

struct SharedSigninContext {
  VaultIdentity identity;
  SigninHttpClient client;
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_timeout = kDeviceLockTimeout;
  std::string origin;  // the platform origin the API calls go to, e.g. "https://host"
};

// Builds directory, identity and client, in that order, with the 3 s lock time-out.
SharedSigninContext make_signin_context(std::string origin, std::string_view domain);

class SigninError {
 public:
  enum class Kind { Busy, Refused, NoVault, Other };

  static SigninError busy() { return SigninError(Kind::Busy, {}); }
  static SigninError refused() { return SigninError(Kind::Refused, {}); }
  static SigninError no_vault() { return SigninError(Kind::NoVault, {}); }
  static SigninError other(std::string text) { return SigninError(Kind::Other, std::move(text)); }

  Kind kind() const { return kind_; }
  // "busy", "refused", "no-vault", or the text of Other.
  std::string display_text() const;

  bool operator==(const SigninError&) const = default;

 private:
  SigninError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// Sign-out everywhere: under the device lock, asks the platform to end the
// stored session, deletes the record and writes a new, larger stamp into the
// signed-out marker. Whether a record existed, or Busy / NoVault.
Result<bool, SigninError> sign_out(const SharedSigninContext& context);

// The stamp of a new sign-out: the larger of `now` and `previous` + 1 (wrapping).
std::int64_t next_signed_out_stamp(std::int64_t now, std::int64_t previous);

// Writes "<stamp>\n" into the marker of `dir` (created private when missing,
// never through a link). Something other than a regular file in its place (a
// FIFO, a socket) is replaced by a regular file. False when it could not be
// written.
bool write_signed_out_at(const std::filesystem::path& dir, std::int64_t stamp);

}  // namespace signin
