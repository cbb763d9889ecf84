/*
 * Sends the sign-in POSTs over one reused libcurl easy handle. signin_http_client builds that
 * handle once, with the strict settings or, failing that, the fall-back ones, and post_json then
 * sets the address, body and headers for each call, runs the transfer and takes the per-call
 * pointers out again. Since the handle is shared state, a mutex in Impl covers everything from the
 * first option to the last reset. A response whose status arrived is returned even if its body
 * broke off; only a request with no status at all becomes a SendFailure.
 */
#include "signin/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace signin {
namespace {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlPtr = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistFree>;

constexpr long kConnectTimeoutMs = 4'000;
// Connecting counts towards this limit: a connection that takes 3 s leaves 5 s for the request and
// its answer.
constexpr long kRequestTimeoutMs = 8'000;
constexpr long kFallbackRequestTimeoutMs = 30'000;
constexpr long kMaxRedirects = 10;

// The first caller's outcome is kept for the life of the process; a failed initialisation is not
// tried again here.
bool global_init_ok() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// Called by libcurl with each piece of the body; no exception may leave it.
extern "C" size_t append_body(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  } catch (...) {
    // A count other than the one offered makes libcurl end the transfer with an error. The status
    // is known by then, so post_json returns the response with body_complete false.
    return 0;
  }
}

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so it cannot replace libcurl's own certificate
  // location with an empty path.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A header value may hold no control character other than tab.
bool is_valid_header_text(std::string_view text) {
  // This rejects CR and LF above all, which would end the header line and start another. Bytes
  // from 0x80 up pass.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
  }
  return true;
}

// Redirects are followed to https addresses only: on 307 and 308 the POST
// body, a refresh token among others, goes along. Where that restriction
// cannot be set, no redirect is followed at all.
bool set_redirect_policy(CURL* handle) {
  bool ok = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
  // Following is switched on last, once the https rule and the limit of 10 are in place.
  ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  if (!ok) (void)curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  return ok;
}

bool set_common_options(CURL* handle) {
  bool ok = set_redirect_policy(handle);
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
  // with several threads.
  ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // This list covers the first address, which may be plain http; redirects obey the narrower list
  // set above.
  ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK;
  // Debian's libcurl ignores these variables unless they are passed on.
  if (const char* file = non_empty_env("SSL_CERT_FILE")) {
    ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, file) == CURLE_OK;
  }
  if (const char* dir = non_empty_env("SSL_CERT_DIR")) {
    ok = ok && curl_easy_setopt(handle, CURLOPT_CAPATH, dir) == CURLE_OK;
  }
  return ok;
}

CurlPtr build_configured_handle() {
  CurlPtr handle(curl_easy_init());
  if (!handle) return nullptr;
  bool ok = set_common_options(handle.get());
  ok = ok && curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, kSigninUserAgent) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, kRequestTimeoutMs) == CURLE_OK;
  // One refused option discards the whole handle, and signin_http_client then turns to the
  // fall-back.
  return ok ? std::move(handle) : nullptr;
}

// The library's defaults apart from a bound on the whole request.
CurlPtr build_fallback_handle() {
  CurlPtr handle(curl_easy_init());
  if (!handle) return nullptr;
  (void)set_common_options(handle.get());
  (void)curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, kFallbackRequestTimeoutMs);
  return handle;
}

}  // namespace

// Lives on the heap, so the client can be moved although a mutex cannot. `busy` guards `handle`;
// `fallback` is set before the client is handed out and needs no lock.
struct SigninHttpClient::Impl {
  CurlPtr handle;
  bool fallback = false;
  std::mutex busy;
};

SigninHttpClient::SigninHttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from client has no Impl: it may only be destroyed or assigned to, as the other methods
// use impl_ unchecked.
SigninHttpClient::SigninHttpClient(SigninHttpClient&&) noexcept = default;
SigninHttpClient& SigninHttpClient::operator=(SigninHttpClient&&) noexcept = default;
// Defaulted here and not in the header because destroying the unique_ptr needs the complete Impl.
SigninHttpClient::~SigninHttpClient() = default;

bool SigninHttpClient::is_fallback() const { return impl_->fallback; }

Result<HttpResponse, SendFailure> SigninHttpClient::post_json(
    const std::string& url, std::string_view json_body,
    const std::vector<HttpHeader>& headers) const {
  CurlSlistPtr header_list;
  const auto add_header = [&header_list](const std::string& line) {
    // Appending to a non-empty list returns the same head. The old pointer is therefore released
    // before reset, which would otherwise free the list just stored. On failure the list so far
    // stays owned and is freed on return.
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) return false;
    (void)header_list.release();
    header_list.reset(extended);
    return true;
  };
  // "Expect:" without a value removes the header libcurl may add to larger POSTs, and with it the
  // wait for a 100 Continue reply.
  if (!add_header("Content-Type: application/json") || !add_header("Expect:")) {
    return fail(SendFailure{"cannot build the request headers"});
  }
  for (const auto& [name, value] : headers) {
    if (!is_valid_header_text(name) || !is_valid_header_text(value) || name.empty()) {
      // The text names neither header nor value, since the value may be an access token.
      return fail(SendFailure{"a request header holds a character a header cannot carry"});
    }
    if (!add_header(name + ": " + value)) return fail(SendFailure{"cannot build the request headers"});
  }

  // Held through the whole transfer, so a second thread waits until the first call has finished or
  // timed out.
  const std::lock_guard<std::mutex> guard(impl_->busy);
  CURL* handle = impl_->handle.get();
  HttpResponse response;
  char error_text[CURL_ERROR_SIZE] = {};
  bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK;
  // The size must be set before the body: COPYPOSTFIELDS copies that many bytes at once, and
  // without it would look for a terminating NUL that a string_view need not have.
  ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(json_body.size())) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, json_body.data()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
  if (!ok) return fail(SendFailure{"cannot build the request"});

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  (void)curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Nothing of this request may outlive the call inside the reused handle.
  (void)curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  (void)curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  (void)curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  (void)curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  (void)curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, "");

  // A time-out before any status is a SendFailure; one halfway through the body of a 200 gives
  // status 200 with body_complete false.
  if (code != CURLE_OK && status == 0) {
    // The error buffer has the more detailed text but may be left empty, hence the general text
    // for the code.
    return fail(SendFailure{error_text[0] != '\0' ? error_text : curl_easy_strerror(code)});
  }
  response.status = status;
  response.body_complete = code == CURLE_OK;
  return response;
}

SigninHttpClient signin_http_client() {
  auto impl = std::make_unique<SigninHttpClient::Impl>();
  if (global_init_ok()) impl->handle = build_configured_handle();
  if (!impl->handle) {
    impl->handle = build_fallback_handle();
    impl->fallback = true;
  }
  if (!impl->handle) {
    std::fputs("fatal: cannot build the sign-in HTTP client\n", stderr);
    std::abort();
  }
  return SigninHttpClient(std::move(impl));
}

}  // namespace signin
