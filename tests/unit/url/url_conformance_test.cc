// Runs the web-platform-tests URL vectors against the parser.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "conformance_data.h"
#include "url/url.h"

namespace {

using nlohmann::json;

// Cases beyond the ICU 72 list that are known to fail, with the reason.
const std::map<std::string, std::string> kOwnExpectedFailures = {};

class UrlConformance : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto dir = url_test::testdata_dir();
    if (!dir) GTEST_SKIP() << "URL test data not found at " << MV_URL_TESTDATA_DIR << "; skipped";
    dir_ = *dir;
    expected_failures_ = url_test::load_expected_failures(dir_);
    expected_failures_.insert(kOwnExpectedFailures.begin(), kOwnExpectedFailures.end());
  }

  std::filesystem::path dir_;
  std::map<std::string, std::string> expected_failures_;
};

void compare(std::string& failure, const char* field, const std::string& actual, const json& expected) {
  const auto wanted = expected.get<std::string>();
  if (actual != wanted) failure += std::string(field) + " \"" + actual + "\" != \"" + wanted + "\"; ";
}

std::string check_url_case(const json& test) {
  const auto input = test.at("input").get<std::string>();
  std::optional<url::Url> parsed;
  if (test.contains("base") && !test.at("base").is_null()) {
    const auto base = url::parse(test.at("base").get<std::string>());
    if (base) parsed = url::parse(input, &*base);
  } else {
    parsed = url::parse(input);
  }
  if (test.value("failure", false)) {
    return parsed ? "parsed as \"" + parsed->href() + "\" but should fail" : std::string();
  }
  if (!parsed) return "failed to parse";
  std::string failure;
  compare(failure, "href", parsed->href(), test.at("href"));
  compare(failure, "protocol", parsed->protocol(), test.at("protocol"));
  compare(failure, "username", parsed->username, test.at("username"));
  compare(failure, "password", parsed->password, test.at("password"));
  compare(failure, "host", parsed->host_port(), test.at("host"));
  compare(failure, "hostname", parsed->hostname(), test.at("hostname"));
  compare(failure, "port", parsed->port_text(), test.at("port"));
  compare(failure, "pathname", parsed->pathname(), test.at("pathname"));
  compare(failure, "search", parsed->search(), test.at("search"));
  compare(failure, "hash", parsed->hash(), test.at("hash"));
  if (test.contains("origin")) compare(failure, "origin", parsed->origin(), test.at("origin"));
  return failure;
}

// As the browser tests do: the host goes through a special URL.
std::string check_host_case(const json& test) {
  const auto input = test.at("input").get<std::string>();
  const auto parsed = url::parse("https://" + input + "/x");
  if (test.at("output").is_null()) {
    return parsed ? "gave host \"" + parsed->hostname() + "\" but should fail" : std::string();
  }
  if (!parsed) return "failed to parse";
  const auto output = test.at("output").get<std::string>();
  std::string failure;
  compare(failure, "host", parsed->host_port(), output);
  compare(failure, "hostname", parsed->hostname(), output);
  compare(failure, "pathname", parsed->pathname(), "/x");
  compare(failure, "href", parsed->href(), "https://" + output + "/x");
  return failure;
}

TEST_F(UrlConformance, UrlTestData) {
  const json cases = url_test::load_json(dir_ / "urltestdata.json");
  url_test::Tally tally(expected_failures_);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& test = cases[i];
    if (!test.is_object()) continue;
    const std::string base = test.contains("base") && !test.at("base").is_null()
                                 ? test.at("base").get<std::string>()
                                 : std::string("(none)");
    tally.record("urltestdata.json#" + std::to_string(i), check_url_case(test),
                 "\"" + test.at("input").get<std::string>() + "\" against " + base);
  }
  tally.print("urltestdata.json");
}

void run_host_file(const std::filesystem::path& dir, const std::string& file_name,
                   const std::map<std::string, std::string>& expected_failures) {
  const json cases = url_test::load_json(dir / file_name);
  url_test::Tally tally(expected_failures);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& test = cases[i];
    if (!test.is_object()) continue;
    const auto input = test.at("input").get<std::string>();
    if (input.empty()) continue;  // an empty host cannot be written into a URL
    tally.record(file_name + "#" + std::to_string(i), check_host_case(test), "host \"" + input + "\"");
  }
  tally.print(file_name);
}

TEST_F(UrlConformance, ToAscii) { run_host_file(dir_, "toascii.json", expected_failures_); }

TEST_F(UrlConformance, IdnaTestV2) { run_host_file(dir_, "IdnaTestV2.json", expected_failures_); }

}  // namespace
