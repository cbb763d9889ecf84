// Loading of the web-platform-tests URL data and its expected failures.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace url_test {

// Folder of the shared URL test data; nullopt when it is not present.
std::optional<std::filesystem::path> testdata_dir();

// Reads a JSON file. Escaped lone surrogates become U+FFFD first, as they
// do when a browser turns the string into a URL's input.
nlohmann::json load_json(const std::filesystem::path& file);

// Case id ("toascii.json#65") to the reason it is expected to fail.
std::map<std::string, std::string> load_expected_failures(const std::filesystem::path& dir);

// Tallies the outcome of one data file and reports what was unexpected.
class Tally {
 public:
  explicit Tally(const std::map<std::string, std::string>& expected_failures)
      : expected_failures_(expected_failures) {}

  // Records one case; adds a test failure when it failed unexpectedly.
  void record(const std::string& case_id, const std::string& failure, const std::string& what);
  // Prints the counts (and unexpected passes as a note).
  void print(const std::string& file_name) const;

 private:
  const std::map<std::string, std::string>& expected_failures_;
  int passed_ = 0;
  int expected_failed_ = 0;
  int unexpected_failed_ = 0;
  std::string unexpected_passes_;
};

}  // namespace url_test
