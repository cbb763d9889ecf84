// A local HTTPS server for the sign-in tests: a test CA and a leaf certificate
// for 127.0.0.1 made with openssl, and a small Python server that records each
// request and answers from a scripted table.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace signin_test {

class HttpsTestServer {
 public:
  HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;
  ~HttpsTestServer();

  // Empty when the server runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }

  std::string origin() const;  // https://127.0.0.1:PORT
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }

  // path -> {"status": n, "body": text, "headers": {..}, "hang": seconds}
  void set_script(const nlohmann::json& table) const;

  std::vector<nlohmann::json> requests() const;
  void clear_requests() const;

  // The value of a recorded request's header (names compared without case), or "".
  static std::string header(const nlohmann::json& request, const std::string& name);
  static bool has_header(const nlohmann::json& request, const std::string& name);

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
};

}  // namespace signin_test
