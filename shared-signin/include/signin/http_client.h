// The blocking HTTPS client of the sign-in calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "signin/result.h"

namespace signin {

inline constexpr const char* kSigninUserAgent = "MorvaDesktop-Signin/0.1.0";

struct HttpResponse {
  long status = 0;
  std::string body;
  bool body_complete = true;  // false when reading the body failed or timed out
};

// The request could not be built, sent or answered.
struct SendFailure {
  std::string message;  // never holds a header value or the body
};

using HttpHeader = std::pair<std::string, std::string>;

// One client per sign-in context. Safe to share between threads (calls on one
// client run one at a time).
class SigninHttpClient {
 public:
  struct Impl;
  explicit SigninHttpClient(std::unique_ptr<Impl> impl);
  SigninHttpClient(SigninHttpClient&&) noexcept;
  SigninHttpClient& operator=(SigninHttpClient&&) noexcept;
  ~SigninHttpClient();

  // POSTs `json_body` with Content-Type application/json and the extra headers.
  Result<HttpResponse, SendFailure> post_json(const std::string& url, std::string_view json_body,
                                              const std::vector<HttpHeader>& headers) const;

  // True when this is the fall-back client with the library defaults.
  bool is_fallback() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// User-Agent "MorvaDesktop-Signin/0.1.0", 4 s to connect, 8 s per request,
// proxies from the environment, redirects followed to https addresses only,
// SSL_CERT_FILE and SSL_CERT_DIR honoured. Falls back to a client with the
// library defaults (30 s per request, the same redirect rule); aborts the
// process when even that cannot be built.
SigninHttpClient signin_http_client();

}  // namespace signin
