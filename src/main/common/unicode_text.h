// Small Unicode helpers over UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

bool is_valid_utf8(std::string_view text);

// The text without Unicode white space (the White_Space property) at both ends.
std::string_view trim_unicode_space(std::string_view text);

// The full Unicode lower-case mapping (language-independent).
std::string to_lower_full(std::string_view text);

// An environment variable, absent when unset or not valid UTF-8.
std::optional<std::string> env_utf8(const char* name);

}  // namespace shell
