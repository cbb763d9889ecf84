// The host's core plugins as this program assembles them.
#pragma once

#include <vector>

#include "host/acl/manifest.h"
#include "host/plugin.h"

namespace shell {

std::vector<host::CorePlugin> core_plugins(const host::acl::AclMap& manifests);

}  // namespace shell
