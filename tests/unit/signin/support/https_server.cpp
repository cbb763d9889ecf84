#include "support/https_server.h"

#include <strings.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace signin_test {
namespace {

bool make_certificates(const std::filesystem::path& dir, std::string& failure) {
  const std::string d = dir.string();
  write_file(dir / "leaf.ext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
             "extendedKeyUsage=serverAuth\n"
             "basicConstraints=CA:FALSE\n");
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj",
       "/CN=Sign-in Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", d + "/leaf.key", "-out", d + "/leaf.csr", "-subj", "/CN=127.0.0.1"},
      {"openssl", "x509", "-req", "-in", d + "/leaf.csr", "-CA", d + "/ca.pem", "-CAkey",
       d + "/ca.key", "-CAcreateserial", "-out", d + "/leaf.pem", "-days", "2", "-extfile",
       d + "/leaf.ext"},
  };
  for (const auto& step : steps) {
    if (run_process(step) != 0) {
      failure = "openssl failed: " + step[1];
      return false;
    }
  }
  return true;
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
  if (!has_program("openssl") || !has_program("python3")) {
    failure_ = "openssl or python3 is missing";
    return;
  }
  if (!make_certificates(dir_.path(), failure_)) return;
  set_script(nlohmann::json::object());
  const auto port_file = dir_.path() / "port";
  pid_ = spawn_process({"python3", SIGNIN_TEST_SERVER_SCRIPT, "--cert",
                        (dir_.path() / "leaf.pem").string(), "--key",
                        (dir_.path() / "leaf.key").string(), "--port-file", port_file.string(),
                        "--log", (dir_.path() / "requests.log").string(), "--script",
                        (dir_.path() / "script.json").string()},
                       dir_.path() / "server.out");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(port_file)) {
      port_ = std::stoi(read_file(port_file));
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "the test server ended: " + read_file(dir_.path() / "server.out");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  failure_ = "the test server did not start in time";
}

HttpsTestServer::~HttpsTestServer() { kill_process(pid_); }

std::string HttpsTestServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

void HttpsTestServer::set_script(const nlohmann::json& table) const {
  const auto partial = dir_.path() / "script.json.part";
  write_file(partial, table.dump());
  std::filesystem::rename(partial, dir_.path() / "script.json");
}

std::vector<nlohmann::json> HttpsTestServer::requests() const {
  std::vector<nlohmann::json> recorded;
  std::ifstream log(dir_.path() / "requests.log");
  std::string line;
  while (std::getline(log, line)) {
    if (!line.empty()) recorded.push_back(nlohmann::json::parse(line));
  }
  return recorded;
}

void HttpsTestServer::clear_requests() const {
  std::error_code ignored;
  std::filesystem::remove(dir_.path() / "requests.log", ignored);
}

std::string HttpsTestServer::header(const nlohmann::json& request, const std::string& name) {
  for (const auto& pair : request.at("headers")) {
    if (strcasecmp(pair.at(0).get<std::string>().c_str(), name.c_str()) == 0) {
      return pair.at(1).get<std::string>();
    }
  }
  return {};
}

bool HttpsTestServer::has_header(const nlohmann::json& request, const std::string& name) {
  for (const auto& pair : request.at("headers")) {
    if (strcasecmp(pair.at(0).get<std::string>().c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace signin_test
