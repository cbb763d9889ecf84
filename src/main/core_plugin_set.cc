/*
 * Builds the core plugin list from the access manifests and the host's event plugin.
 */
#include "core_plugin_set.h"

#include "host/event_plugin.h"
#include "host/plugins/core_plugins.h"

namespace shell {

std::vector<host::CorePlugin> core_plugins(const host::acl::AclMap& manifests) {
  return host::plugins::core_plugins(manifests, host::event_plugin());
}

}  // namespace shell
