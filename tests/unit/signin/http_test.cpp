/*
 * Runs the sign-in requests against a real HTTPS server on loopback and checks both what is sent
 * and how replies are judged. The suite starts one shared server and points the certificate and
 * proxy variables at it before a client is built. A test then scripts replies by path, makes a
 * call and reads back the recorded requests. Failures fall into three kinds: Refused for 401 and
 * 403, BadReply for a success status with unusable content, and Unavailable for the rest,
 * including requests that never got an answer.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "signin/api.h"
#include "signin/http_client.h"
#include "support/https_server.h"

namespace {

using nlohmann::json;
using signin::NetError;
using signin_test::HttpsTestServer;

class SigninApi : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<HttpsTestServer>();
    // Set here because the client is a member of each test object, built only after this function
    // has run; it has to find the test server's certificate authority.
    ca_env_ = std::make_unique<signin_test::ScopedEnv>("SSL_CERT_FILE",
                                                       server_->ca_file().string());
    // Keeps a proxy configured on the machine from receiving the loopback requests.
    no_proxy_ = std::make_unique<signin_test::ScopedEnv>("no_proxy", "127.0.0.1,localhost");
  }
  static void TearDownTestSuite() {
    // Undone in reverse order, so the certificate variable is restored before the server that
    // supplied its file goes away.
    no_proxy_.reset();
    ca_env_.reset();
    server_.reset();
  }

  void SetUp() override {
    // A server that could not start skips the tests with its reason instead of failing them.
    if (!server_->failure().empty()) GTEST_SKIP() << server_->failure();
    // The server outlives a single test, so old requests would spoil the counts.
    server_->clear_requests();
  }

  // Can be called again within a test to change the reply for the next request.
  static void answer(const std::string& path, int status, const std::string& body) {
    server_->set_script({{path, {{"status", status}, {"body", body}}}});
  }

  // ASSERT macros do not work in a function that returns a value, so a wrong count is reported and
  // the test goes on. The empty object avoids calling front on an empty vector.
  static json only_request() {
    const auto requests = server_->requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? json::object() : requests.front();
  }

  static void expect_common_headers(const json& request) {
    EXPECT_EQ(request.at("method"), "POST");
    EXPECT_EQ(HttpsTestServer::header(request, "User-Agent"), "MorvaDesktop-Signin/0.1.0");
    EXPECT_EQ(HttpsTestServer::header(request, "Content-Type"), "application/json");
  }

  std::string origin() const { return server_->origin(); }

  signin::SigninHttpClient client_ = signin::signin_http_client();
  static std::unique_ptr<HttpsTestServer> server_;
  static std::unique_ptr<signin_test::ScopedEnv> ca_env_;
  static std::unique_ptr<signin_test::ScopedEnv> no_proxy_;
};

std::unique_ptr<HttpsTestServer> SigninApi::server_;
std::unique_ptr<signin_test::ScopedEnv> SigninApi::ca_env_;
std::unique_ptr<signin_test::ScopedEnv> SigninApi::no_proxy_;

TEST_F(SigninApi, TicketRequestSendsBearerAndPanel) {
  EXPECT_FALSE(client_.is_fallback());
  answer("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef","other":1})");
  const auto ticket = signin::request_ticket(client_, origin(), "access-1");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket.value(), "0123456789abcdef");
  const json request = only_request();
  expect_common_headers(request);
  EXPECT_EQ(request.at("path"), "/api/sso/ticket");
  // Bodies are compared as text, so spacing and key order count here, not just the JSON content.
  EXPECT_EQ(request.at("body"), R"({"panel":"kivo-desktop"})");
  EXPECT_EQ(HttpsTestServer::header(request, "Authorization"), "Bearer access-1");
}

TEST_F(SigninApi, TicketReplyChecks) {
  struct Case {
    std::string body;
    bool ok;
  };
  // Fifteen characters are too few and sixteen are enough. A number, a nested ticket and an array
  // are bad replies too, while blanks around the object do no harm.
  for (const auto& c : {Case{R"({"ticket":"abc"})", false},
                        Case{R"({"ticket":"0123456789abcde"})", false},
                        Case{R"({"ticket":16})", false}, Case{R"({"data":{"ticket":"0123456789abcdef"}})", false},
                        Case{R"([1])", false}, Case{R"( {"ticket":"0123456789abcdef"} )", true}}) {
    answer("/api/sso/ticket", 200, c.body);
    const auto ticket = signin::request_ticket(client_, origin(), "access-1");
    EXPECT_EQ(ticket.ok(), c.ok) << c.body;
    if (!ticket.ok()) {
      EXPECT_EQ(ticket.error(), NetError::BadReply) << c.body;
    }
  }
}

TEST_F(SigninApi, HeaderValueWithControlCharacterIsNotSent) {
  answer("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
  // The line break would start a second header, so the request must fail before anything reaches
  // the server.
  const auto ticket = signin::request_ticket(client_, origin(), "access\r\nX-Evil: 1");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(SigninApi, ClientSessionExchangesTheTicket) {
  // An empty refresh token is accepted here and passed on as empty; the reply checks below turn
  // down null.
  answer("/api/sso/client-session", 200,
         R"({"user":{"id":"u1","name":"x"},"token":"at","refreshToken":""})");
  const auto tokens = signin::exchange_ticket(client_, origin(), "ticket/+1");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens.value().user_id, "u1");
  EXPECT_EQ(tokens.value().token, "at");
  EXPECT_EQ(tokens.value().refresh_token, "");
  const json request = only_request();
  expect_common_headers(request);
  EXPECT_EQ(request.at("path"), "/api/sso/client-session");
  // The ticket travels as JSON text, so its slash and plus sign stay as they are, unlike in a URL
  // query.
  EXPECT_EQ(request.at("body"), R"({"ticket":"ticket/+1"})");
  EXPECT_FALSE(HttpsTestServer::has_header(request, "Authorization"));
}

TEST_F(SigninApi, ClientSessionReplyChecks) {
  // Each body breaks one rule: a numeric id, an empty id, a user that is not an object, an id
  // outside the user, no access token, and a null refresh token.
  for (const std::string body : {R"({"user":{"id":7},"token":"t","refreshToken":"r"})",
                                 R"({"user":{"id":""},"token":"t","refreshToken":"r"})",
                                 R"({"user":"u1","token":"t","refreshToken":"r"})",
                                 R"({"id":"u1","token":"t","refreshToken":"r"})",
                                 R"({"user":{"id":"u1"},"refreshToken":"r"})",
                                 R"({"user":{"id":"u1"},"token":"t","refreshToken":null})"}) {
    answer("/api/sso/client-session", 200, body);
    const auto tokens = signin::exchange_ticket(client_, origin(), "t");
    ASSERT_FALSE(tokens) << body;
    EXPECT_EQ(tokens.error(), NetError::BadReply) << body;
  }
}

TEST_F(SigninApi, RefreshSendsTheStoredToken) {
  answer("/api/auth/refresh", 200, R"({"token":"at2","refreshToken":"rt2"})");
  const auto tokens = signin::request_refresh(client_, origin(), "abcdefghijklmnop");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens.value().token, "at2");
  EXPECT_EQ(tokens.value().refresh_token, "rt2");
  const json request = only_request();
  expect_common_headers(request);
  EXPECT_EQ(request.at("path"), "/api/auth/refresh");
  EXPECT_EQ(request.at("body"), R"({"refreshToken":"abcdefghijklmnop"})");

  // A reply with only a new access token is refused as a whole, so the caller gets no half-filled
  // pair.
  answer("/api/auth/refresh", 200, R"({"token":"at2"})");
  const auto missing = signin::request_refresh(client_, origin(), "abcdefghijklmnop");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), NetError::BadReply);
}

TEST_F(SigninApi, LogoutSendsEverywhereAndIgnoresTheOutcome) {
  // An error status with a body that is not JSON must not disturb the caller; what counts is that
  // the request went out.
  answer("/api/auth/logout", 500, "oops");
  signin::send_logout(client_, origin(), "abcdefghijklmnop");
  const json request = only_request();
  expect_common_headers(request);
  EXPECT_EQ(request.at("path"), "/api/auth/logout");
  // The keys stand in alphabetical order, as nlohmann::json writes them by default.
  EXPECT_EQ(request.at("body"), R"({"everywhere":true,"refreshToken":"abcdefghijklmnop"})");
}

TEST_F(SigninApi, StatusTable) {
  struct Case {
    int status;
    std::string body;
    NetError expected;
  };
  // The status is judged first: 401 and 403 are refusals, other codes outside the 200s mean
  // unavailable. Only then does the body count, so an empty 204 is a bad reply. The last case has
  // text after a complete object, which must spoil the whole reply.
  for (const auto& c : {Case{401, "{}", NetError::Refused}, Case{403, "{}", NetError::Refused},
                        Case{400, "{}", NetError::Unavailable},
                        Case{402, "{}", NetError::Unavailable},
                        Case{404, "{}", NetError::Unavailable},
                        Case{500, "{}", NetError::Unavailable},
                        Case{204, "", NetError::BadReply},
                        Case{200, "not json", NetError::BadReply},
                        Case{200, R"({"token":"a","refreshToken":"b"} x)", NetError::BadReply}}) {
    answer("/api/auth/refresh", c.status, c.body);
    const auto reply = signin::request_refresh(client_, origin(), "abcdefghijklmnop");
    ASSERT_FALSE(reply) << c.status;
    EXPECT_EQ(reply.error(), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(SigninApi, RedirectsAreFollowed) {
  // Status 307 keeps the method and body, so the second request has to carry the panel again.
  server_->set_script({{"/api/sso/ticket", {{"status", 307}, {"headers", {{"Location", "/moved"}}}}},
                       {"/moved", {{"status", 200}, {"body", R"({"ticket":"0123456789abcdef"})"}}}});
  const auto ticket = signin::request_ticket(client_, origin(), "access-1");
  ASSERT_TRUE(ticket);
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].at("path"), "/moved");
  EXPECT_EQ(requests[1].at("body"), R"({"panel":"kivo-desktop"})");
}

// A plain-text listener on loopback that never answers; it only tells
// whether anything connected to it.
class PlainListener {
 public:
  PlainListener() {
    // Non-blocking, so that asking for a connection later returns at once when there is none.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at 0, which lets the kernel choose a free one; getsockname then reads it
    // back. A failure at any step leaves port_ at 0, which the test checks before it goes on.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  // A copy would close the same descriptor a second time.
  PlainListener(const PlainListener&) = delete;
  PlainListener& operator=(const PlainListener&) = delete;
  ~PlainListener() {
    if (fd_ >= 0) ::close(fd_);
  }

  int port() const { return port_; }
  // Takes at most one waiting connection off the queue per call. The kernel completes connections
  // by itself, so one is noticed even if the client has already left.
  bool was_contacted() const {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Only "nothing waiting" counts as no contact. Any other error answers true, so a broken
    // listener fails the test instead of passing it.
    if (peer < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    ::close(peer);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A redirect to plain http would carry the refresh token in clear text.
TEST_F(SigninApi, RedirectToPlainHttpIsNotFollowed) {
  const PlainListener plain;
  ASSERT_NE(plain.port(), 0);
  const std::string target =
      "http://127.0.0.1:" + std::to_string(plain.port()) + "/api/auth/refresh";
  // 307 and 308 would repeat the POST with its body, while clients commonly turn a 302 into a GET;
  // none of them may lead to plain HTTP.
  for (const int status : {307, 308, 302}) {
    // SetUp clears only once per test, and the count at the end of each round expects a single
    // request.
    server_->clear_requests();
    server_->set_script(
        {{"/api/auth/refresh", {{"status", status}, {"headers", {{"Location", target}}}}}});
    const auto start = std::chrono::steady_clock::now();
    const auto reply = signin::request_refresh(client_, origin(), "abcdefghijklmnop");
    ASSERT_FALSE(reply) << status;
    EXPECT_EQ(reply.error(), NetError::Unavailable) << status;
    // The listener never answers, so a client that did connect would wait for its own time-out of
    // about 8 s; staying under 4 s shows it gave up at the redirect.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << status;
    EXPECT_FALSE(plain.was_contacted()) << status;
    EXPECT_EQ(server_->requests().size(), 1u) << status;
  }
}

TEST_F(SigninApi, UntrustedCertificateIsUnavailable) {
  const signin_test::ScopedEnv no_test_ca("SSL_CERT_FILE", std::nullopt);
  // Built while the variable is overridden, because client_ was made with the test server's
  // authority in place.
  const auto client = signin::signin_http_client();
  answer("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
  const auto ticket = signin::request_ticket(client, origin(), "access-1");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // The connection fails during the TLS handshake, so the access token is never sent.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(SigninApi, NoServerIsUnavailable) {
  // Nothing is expected to listen on port 1, so the connection itself fails.
  const auto ticket = signin::request_ticket(client_, "https://127.0.0.1:1", "access-1");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
}

TEST_F(SigninApi, ServerThatNeverAnswersTimesOutAfterEightSeconds) {
  // The server stays silent for 60 s, far beyond the upper bound below, so only the client's own
  // limit can end the call in time.
  server_->set_script({{"/api/auth/refresh", {{"hang", 60}}}});
  const auto start = std::chrono::steady_clock::now();
  const auto reply = signin::request_refresh(client_, origin(), "abcdefghijklmnop");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), NetError::Unavailable);
  // The bounds leave room around 8 s for timer and scheduling differences.
  EXPECT_GE(elapsed, std::chrono::milliseconds(7500));
  EXPECT_LT(elapsed, std::chrono::seconds(12));
  // A single request shows that a time-out is not followed by a retry.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST(ReadJsonResponse, StatusAndBodyRule) {
  using signin::HttpResponse;
  // Any status in the 200s will do, and an array is accepted at this level; the ticket request
  // turns one down later.
  EXPECT_EQ(signin::read_json_response(HttpResponse{299, "[]", true}).ok(), true);
  // With the last field false even well-formed JSON is a bad reply.
  EXPECT_EQ(signin::read_json_response(HttpResponse{200, "{\"a\":1}", false}).error(),
            NetError::BadReply);
  // A refusal is decided by the status alone, before the empty body or the flag can matter.
  EXPECT_EQ(signin::read_json_response(HttpResponse{401, "", false}).error(), NetError::Refused);
  EXPECT_EQ(signin::read_json_response(HttpResponse{302, "{}", true}).error(),
            NetError::Unavailable);
  // Status 0 is outside the 200s, so it counts as unavailable even with a valid body.
  EXPECT_EQ(signin::read_json_response(HttpResponse{0, "{}", true}).error(),
            NetError::Unavailable);
}

}  // namespace
