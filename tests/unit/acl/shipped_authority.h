// The access authority resolved from the embedded data with this build's
// host values, shared by the tests.
#pragma once

#include <string_view>

#include "host/acl/authority.h"
#include "url/url.h"

namespace acl_test {

const host::acl::AccessAuthority& shipped_authority();

host::acl::PatternValues build_pattern_values();

// Parses an address that the test knows to be valid.
url::Url address(std::string_view text);

}  // namespace acl_test
