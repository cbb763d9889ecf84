// The shared sign-in record: what every desktop program of the platform keeps
// in the secret store, its validation and its stored text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

inline constexpr std::uint8_t kRecordVersion = 1;
inline constexpr std::size_t kMaxUserIdBytes = 64;
inline constexpr std::size_t kMinRefreshTokenBytes = 16;
inline constexpr std::size_t kMaxRefreshTokenBytes = 4096;

// Holds a refresh token: never log or show it.
struct SharedRecord {
  std::uint8_t v = kRecordVersion;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;  // milliseconds since the UNIX epoch
};

// True as soon as one byte lies outside the token alphabet
// (ASCII letters, digits and + - . / = _ ~); false for an empty input.
bool has_non_token_byte(std::string_view bytes);

// True for 1 to 64 bytes of A-Z a-z 0-9 _ -.
bool is_valid_user_id(std::string_view user_id);

// True for 16 to 4096 bytes of the token alphabet.
bool is_valid_refresh_token(std::string_view refresh_token);

// A new record stamped with now_ms(), or none when either text fails its rule.
std::optional<SharedRecord> shared_record_new(std::string_view user_id,
                                              std::string_view refresh_token);

// The stored text: {"v":..,"user_id":"..","refresh_token":"..","updated_at":..}
// with no white space.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored text strictly (object or array form) and validates the
// record. None for anything malformed or invalid.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace signin
