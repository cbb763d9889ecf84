/*
 * Parses a semantic version by cutting off the optional suffixes from the right, then reading
 * three dot-separated numbers. Any malformed piece makes the whole result nullopt.
 */
#include "host/semver.h"

#include <charconv>

namespace host {
namespace {

bool is_identifier_text(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  // Dots separate identifiers, so a leading, trailing or doubled dot would mean an empty one.
  return text.front() != '.' && text.back() != '.' && text.find("..") == std::string_view::npos;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // A lone "0" is valid but "01" is not. Overflow and leftover characters are caught after the
  // conversion.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // Build metadata goes first because it may contain "-": in "1.0.0+a-b" that dash does not start
  // a pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(text.substr(plus + 1));
    if (!is_identifier_text(version.build_metadata)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!is_identifier_text(version.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(last ? text : text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    if (!last) text = text.substr(dot + 1);
  }
  return version;
}

}  // namespace host
