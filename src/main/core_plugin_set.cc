#include "core_plugin_set.h"

#include "host/event_plugin.h"

namespace shell {

std::vector<host::CorePlugin> core_plugins(const host::acl::AclMap&) { return {host::event_plugin()}; }

}  // namespace shell
