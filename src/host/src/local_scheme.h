// Serves the application's own pages on the local page scheme.
#pragma once

#include "host/assets.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace host {

// Registers the local scheme on `context`; pages are looked up in `assets`,
// which must outlive the context.
void register_local_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace host
