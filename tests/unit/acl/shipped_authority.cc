/*
 * Builds the authority shared by the ACL tests from the embedded texts and the configured hosts,
 * and parses test addresses. Failures here end the process, since no test could go on without the
 * result.
 */
#include "shipped_authority.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capabilities/bundle.h"
#include "config/build_config.h"

namespace acl_test {

host::acl::PatternValues build_pattern_values() {
  return {{"platform_host", std::string(config::kPlatformHost)},
          {"second_host", std::string(config::kSecondHost)},
          {"platform_domain", std::string(config::kPlatformDomain)}};
}

const host::acl::AccessAuthority& shipped_authority() {
  // Resolved once, on first use; later calls return the same object, so pointers into it stay
  // valid between tests.
  static const host::acl::AccessAuthority authority = [] {
    auto resolved = host::acl::resolve_authority(capabilities::manifest_texts(),
                                                 capabilities::capability_text(),
                                                 build_pattern_values());
    if (!resolved) {
      ADD_FAILURE() << resolved.error().message;
      std::abort();
    }
    return std::move(resolved).value();
  }();
  return authority;
}

url::Url address(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) {
    ADD_FAILURE() << "test address does not parse: " << text;
    std::abort();
  }
  return *parsed;
}

}  // namespace acl_test
