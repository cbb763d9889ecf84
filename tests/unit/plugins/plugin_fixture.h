// The core plugins built from the program's own manifests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "call_helpers.h"
#include "capabilities/bundle.h"
#include "host/acl/manifest.h"
#include "host/plugins/core_plugins.h"

namespace plugin_tests {

// A parse failure is recorded against the running test, and an empty map is returned so that the
// fixture can still be built.
inline host::acl::AclMap manifests() {
  auto parsed = host::acl::parse_manifests(capabilities::manifest_texts());
  EXPECT_TRUE(parsed.ok());
  return parsed ? parsed.value() : host::acl::AclMap{};
}

class PluginTest : public ::testing::Test {
 protected:
  // The reference points into plugins_ and is valid only while that vector is unchanged.
  const host::CorePlugin& plugin(std::string_view name) const {
    const auto found = std::find_if(plugins_.begin(), plugins_.end(),
                                    [&](const host::CorePlugin& p) { return p.name == name; });
    EXPECT_NE(found, plugins_.end()) << name;
    return *found;
  }

  // Must stay declared before plugins_, whose initializer reads it; members are initialized in
  // declaration order.
  host::acl::AclMap manifests_ = manifests();
  // The event plugin is passed in with an empty command table.
  std::vector<host::CorePlugin> plugins_ =
      host::plugins::core_plugins(manifests_, host::CorePlugin{"event", {}});
};

}  // namespace plugin_tests
