// A stand-in for the sign-in library calls: a record store, a lock, a
// marker and scripted platform replies, with a log of every call in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signin_calls.h"

namespace shell_signin::testing {

struct FakeCalls final : SigninCalls {
  // What the calls find.
  std::int64_t marker = 0;
  bool lock_free = true;
  bool vault_reachable = true;
  bool store_fails = false;
  std::optional<std::string> stored;  // the stored text; none: no item
  // The platform's replies, or how each call fails.
  signin::RefreshedTokens refresh_reply{"access-new", "refresh-rotated-0123456789"};
  std::string ticket_reply = "ticket-0123456789abcdef";
  signin::SessionTokens exchange_reply{"u-7", "session-access", "refresh-from-ticket-0123"};
  std::optional<signin::NetError> refresh_fails, ticket_fails, exchange_fails;

  // What happened, in order: "marker", "lock", "unlock", "read", "store",
  // "delete", "refresh <token>", "ticket <token>", "exchange <ticket>".
  std::vector<std::string> log;
  int held = 0;

  std::int64_t read_marker() override {
    log.push_back("marker");
    return marker;
  }
  bool lock() override {
    log.push_back("lock");
    if (!lock_free) return false;
    ++held;
    return true;
  }
  void unlock() override {
    log.push_back("unlock");
    --held;
  }
  signin::Result<std::optional<signin::SharedRecord>, signin::VaultError> read_record() override {
    log.push_back("read");
    if (!vault_reachable) return signin::fail(signin::VaultError{"locked"});
    if (!stored) return std::optional<signin::SharedRecord>();
    return signin::parse_shared_record(*stored);
  }
  signin::Status<signin::VaultError> store_record(const std::string& text) override {
    log.push_back("store");
    if (!vault_reachable || store_fails) return signin::fail(signin::VaultError{"cannot store"});
    stored = text;
    return signin::Done{};
  }
  signin::Status<signin::VaultError> delete_record() override {
    log.push_back("delete");
    if (!vault_reachable) return signin::fail(signin::VaultError{"cannot delete"});
    stored.reset();
    return signin::Done{};
  }
  signin::Result<signin::RefreshedTokens, signin::NetError> refresh(std::string_view token) override {
    log.push_back("refresh " + std::string(token));
    if (refresh_fails) return signin::fail(*refresh_fails);
    return refresh_reply;
  }
  signin::Result<std::string, signin::NetError> ticket(std::string_view access) override {
    log.push_back("ticket " + std::string(access));
    if (ticket_fails) return signin::fail(*ticket_fails);
    return ticket_reply;
  }
  signin::Result<signin::SessionTokens, signin::NetError> exchange(std::string_view ticket) override {
    log.push_back("exchange " + std::string(ticket));
    if (exchange_fails) return signin::fail(*exchange_fails);
    return exchange_reply;
  }
};

// The stored text of a record with this user and refresh token.
inline std::string stored_text(const std::string& user_id, const std::string& refresh_token) {
  return "{\"v\":1,\"user_id\":\"" + user_id + "\",\"refresh_token\":\"" + refresh_token + "\",\"updated_at\":5}";
}

}  // namespace shell_signin::testing
