// The platform's sign-in API: ticket, client session, refresh and logout.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "signin/http_client.h"
#include "signin/result.h"

namespace signin {

enum class NetError {
  Refused,      // 401 or 403
  Unavailable,  // not built, not sent, no reply in time, or a status outside 200-299
  BadReply,     // a 2xx reply whose body is unreadable, not JSON or lacks a field
};

const char* net_error_name(NetError error);

// Secrets: never log or show any of them.
struct SessionTokens {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct RefreshedTokens {
  std::string token;
  std::string refresh_token;
};

inline constexpr std::size_t kMinTicketBytes = 16;

// The status and body rule shared by every call whose reply is read.
Result<nlohmann::json, NetError> read_json_response(const HttpResponse& response);

// POST /api/sso/ticket with the access token as bearer; the ticket.
Result<std::string, NetError> request_ticket(const SigninHttpClient& client,
                                             std::string_view origin,
                                             std::string_view access_token);

// POST /api/sso/client-session: turns a ticket into the session tokens.
Result<SessionTokens, NetError> exchange_ticket(const SigninHttpClient& client,
                                                std::string_view origin,
                                                std::string_view ticket);

// POST /api/auth/refresh: rotates the refresh token. A reply without string
// members "token" and "refreshToken" is BadReply.
Result<RefreshedTokens, NetError> request_refresh(const SigninHttpClient& client,
                                                  std::string_view origin,
                                                  std::string_view refresh_token);

// POST /api/auth/logout {"everywhere":true,"refreshToken":..}; the outcome is ignored.
void send_logout(const SigninHttpClient& client, std::string_view origin,
                 std::string_view refresh_token);

}  // namespace signin
