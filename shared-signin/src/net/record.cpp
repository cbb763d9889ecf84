/*
 * Builds, checks and serializes the shared record. shared_record_new runs both field checks before
 * it stamps the time, and parse_shared_record runs the same checks on what it reads back. A length
 * or alphabet changed here therefore changes both what can be created and which stored records are
 * still accepted.
 */
#include "signin/record.h"

#include "signin/clock.h"

namespace signin {
namespace {

bool is_ascii_alnum(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

bool is_token_byte(unsigned char b) {
  switch (b) {
    case '+': case '-': case '.': case '/': case '=': case '_': case '~':
      return true;
    default:
      return is_ascii_alnum(b);
  }
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be escaped as control
    // characters without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// Empty input gives false, so length has to be checked separately, as is_valid_refresh_token does.
bool has_non_token_byte(std::string_view bytes) {
  for (const char c : bytes) {
    if (!is_token_byte(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool is_valid_user_id(std::string_view user_id) {
  if (user_id.empty() || user_id.size() > kMaxUserIdBytes) return false;
  for (const char c : user_id) {
    const auto b = static_cast<unsigned char>(c);
    if (!is_ascii_alnum(b) && b != '_' && b != '-') return false;
  }
  return true;
}

bool is_valid_refresh_token(std::string_view refresh_token) {
  return refresh_token.size() >= kMinRefreshTokenBytes &&
         refresh_token.size() <= kMaxRefreshTokenBytes && !has_non_token_byte(refresh_token);
}

std::optional<SharedRecord> shared_record_new(std::string_view user_id,
                                              std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord{kRecordVersion, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  // The validated alphabets need no escaping; escaping anyway keeps the text
  // well-formed for a record that was filled by hand.
  std::string out;
  // This is a size hint; escapes can make the text longer and the string then grows.
  out.reserve(64 + record.user_id.size() + record.refresh_token.size());
  out += "{\"v\":";
  out += std::to_string(record.v);
  out += ",\"user_id\":";
  append_json_string(out, record.user_id);
  out += ",\"refresh_token\":";
  append_json_string(out, record.refresh_token);
  out += ",\"updated_at\":";
  out += std::to_string(record.updated_at);
  out += '}';
  return out;
}

}  // namespace signin
