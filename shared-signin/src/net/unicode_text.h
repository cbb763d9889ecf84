// Byte-level helpers on UTF-8 text shared by the sign-in sources.
#pragma once

#include <string_view>

namespace signin::text {

bool is_valid_utf8(std::string_view bytes);

// Removes Unicode White_Space characters from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace signin::text
