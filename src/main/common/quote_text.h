// Script string literals for values placed into init scripts.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// `text` as a double-quoted string literal that no value can end early:
// control, format, separator and other unprintable characters and extending
// marks are written as \u{...} escapes.
std::string quote_text(std::string_view text);

}  // namespace shell
