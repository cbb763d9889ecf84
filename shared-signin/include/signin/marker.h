// The signed-out marker: the time of the last shared sign-out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace signin {

inline constexpr const char* kSignedOutMarkerName = "signed-out-at";

// Parses marker content: trimmed Unicode white space, then an optional sign
// and decimal digits fitting a signed 64-bit value.
std::optional<std::int64_t> parse_signed_out_stamp(std::string_view text);

// The marker's value in `dir`; 0 when missing, unreadable, malformed or not
// a regular file.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

}  // namespace signin
