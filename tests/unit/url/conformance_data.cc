#include "conformance_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace url_test {
namespace {

bool read_hex4(const std::string& text, std::size_t at, unsigned& value) {
  if (at + 4 > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char ch = text[i];
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a') + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A') + 10;
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  return true;
}

bool is_high_surrogate(unsigned value) { return value >= 0xD800 && value <= 0xDBFF; }
bool is_low_surrogate(unsigned value) { return value >= 0xDC00 && value <= 0xDFFF; }

std::string replace_lone_surrogate_escapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    unsigned value = 0;
    if (text[i + 1] != 'u' || !read_hex4(text, i + 2, value)) {
      out.append(text, i, 2);  // any other escape, including "\\"
      ++i;
      continue;
    }
    unsigned low = 0;
    const bool paired = is_high_surrogate(value) && i + 7 < text.size() && text[i + 6] == '\\' &&
                        text[i + 7] == 'u' && read_hex4(text, i + 8, low) && is_low_surrogate(low);
    if (paired) {
      out.append(text, i, 12);
      i += 11;
    } else if (is_high_surrogate(value) || is_low_surrogate(value)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> testdata_dir() {
  const std::filesystem::path dir(MV_URL_TESTDATA_DIR);
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return std::nullopt;
  return dir;
}

nlohmann::json load_json(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
}

std::map<std::string, std::string> load_expected_failures(const std::filesystem::path& dir) {
  std::map<std::string, std::string> failures;
  const nlohmann::json disagreements = load_json(dir / "icu72-disagreements.json");
  for (const auto& entry : disagreements.at("disagreements")) {
    failures[entry.at("case").get<std::string>()] = entry.at("why").get<std::string>();
  }
  return failures;
}

void Tally::record(const std::string& case_id, const std::string& failure, const std::string& what) {
  const bool expected_to_fail = expected_failures_.count(case_id) != 0;
  if (failure.empty()) {
    ++passed_;
    if (expected_to_fail) unexpected_passes_ += " " + case_id;
    return;
  }
  if (expected_to_fail) {
    ++expected_failed_;
    return;
  }
  ++unexpected_failed_;
  ADD_FAILURE() << case_id << " " << what << ": " << failure;
}

void Tally::print(const std::string& file_name) const {
  std::cout << file_name << ": " << passed_ << " of " << (passed_ + expected_failed_ + unexpected_failed_)
            << " cases passed, " << expected_failed_ << " expected failures, " << unexpected_failed_
            << " unexpected failures\n";
  if (!unexpected_passes_.empty()) {
    std::cout << "note: expected to fail but passed:" << unexpected_passes_ << "\n";
  }
}

}  // namespace url_test
