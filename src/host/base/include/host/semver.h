// Semantic versions, as packages declare them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // empty when there is none
  std::string build_metadata;  // empty when there is none

  bool operator==(const SemVer&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nullopt when the text is not one.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace host
