// Percent-encode sets and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

enum class EncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
};

bool in_encode_set(char32_t code_point, EncodeSet set);

// Appends code_point to out, UTF-8 percent-encoded when it is in set.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// Percent-decodes bytes: "%XY" with two hex digits becomes that byte, any
// other byte is kept.
std::string percent_decode(std::string_view input);

}  // namespace url::detail
