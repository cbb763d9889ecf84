/*
 * Turns the platform's sign-in API calls into typed results. Each call POSTs a small JSON object
 * to the origin plus a fixed path; post reports a body that cannot be written or a request that
 * got no answer as Unavailable. The calls that need an answer pass it through read_json_response,
 * which judges status and body, and then pick out the string members they require, a lacking one
 * being BadReply. send_logout stops after the POST and drops its outcome. Nothing is kept here
 * between calls.
 */
#include "signin/api.h"

#include <string>

namespace signin {
namespace {

using Json = nlohmann::json;

std::string url_of(std::string_view origin, std::string_view path) {
  std::string url(origin);
  url += path;
  return url;
}

// Compact JSON; nlohmann's object keeps its keys in ascending byte order.
// None when a text is not valid UTF-8.
std::optional<std::string> compact(const Json& body) {
  try {
    // In its default strict mode dump() throws on invalid UTF-8 instead of replacing bytes, so an
    // altered token is never sent.
    return body.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// Success here means only that a response arrived: a 500 is still a value, and judging the status
// is left to read_json_response.
Result<HttpResponse, NetError> post(const SigninHttpClient& client, std::string_view origin,
                                    std::string_view path, const Json& body,
                                    const std::vector<HttpHeader>& headers = {}) {
  const auto text = compact(body);
  if (!text) return fail(NetError::Unavailable);
  auto response = client.post_json(url_of(origin, path), *text, headers);
  if (!response) return fail(NetError::Unavailable);
  return std::move(response).value();
}

Result<Json, NetError> post_and_read(const SigninHttpClient& client, std::string_view origin,
                                     std::string_view path, const Json& body,
                                     const std::vector<HttpHeader>& headers = {}) {
  auto response = post(client, origin, path, body, headers);
  if (!response) return fail(response.error());
  return read_json_response(response.value());
}

// The pointer leads into `object` and is good only while that value lives, so callers keep the
// reply in a local and copy the text out. Null for a non-object, a missing name or another type,
// as with {"token": 5}; an empty string is found.
const std::string* string_member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

const char* net_error_name(NetError error) {
  switch (error) {
    case NetError::Refused: return "refused";
    case NetError::Unavailable: return "unavailable";
    case NetError::BadReply: return "bad-reply";
  }
  // Reached only by a value outside the enumerators.
  return "unavailable";
}

// The status is judged before the body: a 401 with a cut-off body is Refused and a 503 with an
// HTML page is Unavailable, while a 200 with a cut-off or empty body is BadReply.
Result<Json, NetError> read_json_response(const HttpResponse& response) {
  if (response.status == 401 || response.status == 403) return fail(NetError::Refused);
  if (response.status < 200 || response.status > 299) return fail(NetError::Unavailable);
  if (!response.body_complete) return fail(NetError::BadReply);
  // The `false` turns parse exceptions off; malformed text then yields a discarded value.
  Json value = Json::parse(response.body, nullptr, false);
  if (value.is_discarded()) return fail(NetError::BadReply);
  return value;
}

Result<std::string, NetError> request_ticket(const SigninHttpClient& client,
                                             std::string_view origin,
                                             std::string_view access_token) {
  std::string authorization = "Bearer ";
  authorization += access_token;
  auto reply = post_and_read(client, origin, "/api/sso/ticket", Json{{"panel", "kivo-desktop"}},
                             {{"Authorization", std::move(authorization)}});
  // An access token with a line break also ends here as Unavailable, because the client rejects
  // such a header before sending.
  if (!reply) return fail(reply.error());
  const std::string* ticket = string_member(reply.value(), "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketBytes) return fail(NetError::BadReply);
  return *ticket;
}

Result<SessionTokens, NetError> exchange_ticket(const SigninHttpClient& client,
                                                std::string_view origin,
                                                std::string_view ticket) {
  auto reply = post_and_read(client, origin, "/api/sso/client-session",
                             Json{{"ticket", std::string(ticket)}});
  if (!reply) return fail(reply.error());
  const Json& body = reply.value();
  // Stays null when the body is no object, has no "user", or "user" has no string "id", so one
  // test below covers every case.
  const std::string* user_id = nullptr;
  if (body.is_object()) {
    const auto user = body.find("user");
    if (user != body.end()) user_id = string_member(*user, "id");
  }
  const std::string* token = string_member(body, "token");
  const std::string* refresh_token = string_member(body, "refreshToken");
  if (user_id == nullptr || user_id->empty() || token == nullptr || refresh_token == nullptr) {
    return fail(NetError::BadReply);
  }
  return SessionTokens{*user_id, *token, *refresh_token};
}

Result<RefreshedTokens, NetError> request_refresh(const SigninHttpClient& client,
                                                  std::string_view origin,
                                                  std::string_view refresh_token) {
  auto reply = post_and_read(client, origin, "/api/auth/refresh",
                             Json{{"refreshToken", std::string(refresh_token)}});
  if (!reply) return fail(reply.error());
  const std::string* token = string_member(reply.value(), "token");
  const std::string* rotated = string_member(reply.value(), "refreshToken");
  // All or nothing: a new access token without a refresh token beside it is not handed on.
  if (token == nullptr || rotated == nullptr) return fail(NetError::BadReply);
  return RefreshedTokens{*token, *rotated};
}

void send_logout(const SigninHttpClient& client, std::string_view origin,
                 std::string_view refresh_token) {
  (void)post(client, origin, "/api/auth/logout",
             Json{{"everywhere", true}, {"refreshToken", std::string(refresh_token)}});
}

}  // namespace signin
