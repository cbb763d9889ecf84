// UTS #46 processing through ICU for domains with non-ASCII code points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Runs ICU's UTS #46 ToASCII on a UTF-8 domain with the URL Standard's
// flags (no CheckHyphens, no VerifyDnsLength). nullopt on failure.
std::optional<std::string> uts46_to_ascii(std::string_view utf8_domain);

}  // namespace url::detail
