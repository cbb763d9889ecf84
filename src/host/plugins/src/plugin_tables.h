// The command tables of the core plugins, before they are fitted to their
// manifests, and what the plugin bodies share.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/invocation.h"
#include "host/plugin.h"
#include "host/plugins/resource_table.h"
#include "host/result.h"

namespace host {
class Window;
}

namespace host::plugins {

using CommandTable = std::map<std::string, CoreCommand, std::less<>>;

// Every command runs on the main thread, so the table needs no lock.
using SharedResources = std::shared_ptr<ResourceTable>;

CommandTable app_commands();
CommandTable window_commands();
CommandTable webview_commands();
CommandTable path_commands();
CommandTable image_commands(SharedResources resources);
CommandTable resources_commands(SharedResources resources);
CommandTable menu_commands(SharedResources resources);
CommandTable tray_commands(SharedResources resources);

// The commands that work, by plugin (event excluded); the others of a
// manifest answer that they are not offered to pages.
CommandTable implemented_commands(std::string_view plugin, const SharedResources& resources);

// The window named by the optional `label` argument, else the caller's.
Result<Window*> target_window(const Invocation& call);

// Answers a computed result.
inline void answer(const Invocation& call, Result<Json> result) {
  if (result) {
    call.responder.resolve(std::move(result).value());
  } else {
    call.responder.reject(result.error().message);
  }
}

}  // namespace host::plugins
