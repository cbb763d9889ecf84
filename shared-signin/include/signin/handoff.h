// The address through which a page turns a ticket into a web session.
#pragma once

#include <string>
#include <string_view>

namespace signin {

// Keeps ASCII letters, digits and - . _ ~; every other byte becomes %XX (upper case).
std::string pct_encode(std::string_view bytes);

// origin + "/api/sso/session?ticket=" + pct(ticket) + "&next=" + pct(next).
std::string session_handoff_url(std::string_view origin, std::string_view ticket,
                                std::string_view next);

// A local path beginning with exactly one "/" made of an address or path.
std::string safe_return_path(std::string_view address);

}  // namespace signin
