// The core "event" plugin: pages listen for events by name, and events sent
// by pages or by native code reach the listeners.
#pragma once

#include <string_view>

#include "host/plugin.h"

namespace host {

// Event names are made of ASCII letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

CorePlugin event_plugin();

}  // namespace host
