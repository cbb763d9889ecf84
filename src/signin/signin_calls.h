// The library calls the sign-in sequences make, behind one interface so that
// the sequences can be run against stand-ins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "signin/api.h"
#include "signin/context.h"
#include "signin/device_lock.h"
#include "signin/record.h"
#include "signin/vault.h"

namespace shell_signin {

class SigninCalls {
 public:
  virtual ~SigninCalls() = default;

  // The signed-out marker of the sign-in directory (0 when none).
  virtual std::int64_t read_marker() = 0;
  // Takes the device lock with the context's time-out; false when it timed
  // out or failed.
  virtual bool lock() = 0;
  virtual void unlock() = 0;

  virtual signin::Result<std::optional<signin::SharedRecord>, signin::VaultError> read_record() = 0;
  virtual signin::Status<signin::VaultError> store_record(const std::string& stored_text) = 0;
  virtual signin::Status<signin::VaultError> delete_record() = 0;

  virtual signin::Result<signin::RefreshedTokens, signin::NetError> refresh(std::string_view refresh_token) = 0;
  virtual signin::Result<std::string, signin::NetError> ticket(std::string_view access_token) = 0;
  virtual signin::Result<signin::SessionTokens, signin::NetError> exchange(std::string_view ticket) = 0;
};

// The real calls over one context; a lock still held when it is dropped is
// released then.
class LibrarySigninCalls final : public SigninCalls {
 public:
  explicit LibrarySigninCalls(const signin::SharedSigninContext& context) : context_(context) {}
  ~LibrarySigninCalls() override { unlock(); }
  LibrarySigninCalls(const LibrarySigninCalls&) = delete;
  LibrarySigninCalls& operator=(const LibrarySigninCalls&) = delete;

  std::int64_t read_marker() override;
  bool lock() override;
  void unlock() override;
  signin::Result<std::optional<signin::SharedRecord>, signin::VaultError> read_record() override;
  signin::Status<signin::VaultError> store_record(const std::string& stored_text) override;
  signin::Status<signin::VaultError> delete_record() override;
  signin::Result<signin::RefreshedTokens, signin::NetError> refresh(std::string_view refresh_token) override;
  signin::Result<std::string, signin::NetError> ticket(std::string_view access_token) override;
  signin::Result<signin::SessionTokens, signin::NetError> exchange(std::string_view ticket) override;

 private:
  const signin::SharedSigninContext& context_;
  std::optional<signin::DeviceLock> lock_;
};

// The context of a sign-in task: the platform's identity and origin, a new
// client, the given sign-in directory and the 3 s lock time-out.
signin::SharedSigninContext task_context(std::filesystem::path dir);

// The context of the start and the state query: directory, identity, client.
signin::SharedSigninContext fresh_context();

}  // namespace shell_signin
