// The sign-in's log lines: "[morva-signin] " and a text, one line on standard
// error. Never give it a token, a ticket or a refresh token.
#pragma once

#include <string>
#include <string_view>

namespace shell_signin {

// The whole line, prefix and line feed included.
std::string signin_log_line(std::string_view text);

// Writes the line in one piece; a line that cannot be written is dropped
// (a closed pipe included: it never ends the process).
void log_signin(std::string_view text);

}  // namespace shell_signin
