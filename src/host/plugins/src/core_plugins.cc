#include "host/plugins/core_plugins.h"

#include "host/acl/core_commands.h"
#include "host/app.h"
#include "host/args.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

constexpr std::string_view kPluginNames[] = {"app", "image", "menu", "path", "resources", "tray", "webview", "window"};

CoreCommand not_offered(std::string_view plugin, std::string_view command) {
  std::string message = std::string(plugin) + ": " + std::string(command) + " is not offered to pages";
  return [message](Invocation call) { call.responder.reject(message); };
}

// Exactly the manifest's commands: the implemented ones, the rest refused.
CorePlugin fitted(std::string_view name, const acl::AclMap& manifests, CommandTable implemented) {
  CorePlugin plugin{std::string(name), {}};
  for (const std::string& command : acl::core_plugin_commands(manifests, name)) {
    auto found = implemented.find(command);
    plugin.commands.emplace(command, found != implemented.end() ? std::move(found->second)
                                                                : not_offered(name, command));
  }
  return plugin;
}

}  // namespace

CommandTable implemented_commands(std::string_view plugin, const SharedResources& resources) {
  if (plugin == "app") return app_commands();
  if (plugin == "image") return image_commands(resources);
  if (plugin == "menu") return menu_commands(resources);
  if (plugin == "path") return path_commands();
  if (plugin == "resources") return resources_commands(resources);
  if (plugin == "tray") return tray_commands(resources);
  if (plugin == "webview") return webview_commands();
  if (plugin == "window") return window_commands();
  return {};
}

Result<Window*> target_window(const Invocation& call) {
  auto label = Args(call.command, call.payload).optional_text("label");
  if (!label) return label.error();
  if (!call.window.app) return Error{"window not found"};
  Window* window = call.window.app->window(label.value().value_or(call.window.label));
  if (!window || !window->gtk_window()) return Error{"window not found"};
  return window;
}

std::vector<CorePlugin> core_plugins(const acl::AclMap& manifests, CorePlugin event_plugin) {
  auto resources = std::make_shared<ResourceTable>();
  std::vector<CorePlugin> plugins;
  for (std::string_view name : kPluginNames) {
    plugins.push_back(fitted(name, manifests, implemented_commands(name, resources)));
    if (name == "app") plugins.push_back(std::move(event_plugin));
  }
  return plugins;
}

}  // namespace host::plugins
