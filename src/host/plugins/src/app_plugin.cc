#include <map>
#include <set>

#include "arg_helpers.h"
#include "host/app.h"
#include "host/args.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

// The host's own version, which pages may ask for.
constexpr std::string_view kFrameworkVersion = "0.1.0";

// Application-level listeners pages registered, by event name.
using AppListeners = std::map<std::string, std::set<std::uint64_t>, std::less<>>;

template <class F>
CoreCommand on_settings(F pick) {
  return [pick](Invocation call) {
    if (!call.window.app) return call.responder.reject("app: no application");
    call.responder.resolve(Json(pick(call.window.app->context().settings)));
  };
}

Result<std::pair<std::string, std::uint64_t>> listener_args(const Invocation& call, std::string_view id_key) {
  auto event = Args(call.command, call.payload).text("event");
  if (!event) return event.error();
  auto id = MoreArgs(call).unsigned_number(id_key);
  if (!id) return id.error();
  return std::pair{std::move(event).value(), id.value()};
}

}  // namespace

CommandTable app_commands() {
  auto listeners = std::make_shared<AppListeners>();
  CommandTable table;
  table["version"] = on_settings([](const AppSettings& s) { return s.version; });
  table["name"] = on_settings([](const AppSettings& s) { return s.product_name; });
  table["identifier"] = on_settings([](const AppSettings& s) { return s.identifier; });
  table["framework_version"] = [](Invocation call) { call.responder.resolve(std::string(kFrameworkVersion)); };
  table["bundle_type"] = [](Invocation call) { call.responder.resolve(nullptr); };
  table["supports_multiple_windows"] = [](Invocation call) { call.responder.resolve(true); };
  table["register_listener"] = [listeners](Invocation call) {
    auto listener = listener_args(call, "handler");
    if (!listener) return call.responder.reject(listener.error().message);
    (*listeners)[listener.value().first].insert(listener.value().second);
    call.responder.resolve(nullptr);
  };
  table["remove_listener"] = [listeners](Invocation call) {
    auto listener = listener_args(call, "id");
    if (!listener) return call.responder.reject(listener.error().message);
    const auto found = listeners->find(listener.value().first);
    if (found != listeners->end()) {
      found->second.erase(listener.value().second);
      if (found->second.empty()) listeners->erase(found);
    }
    call.responder.resolve(nullptr);
  };
  return table;
}

}  // namespace host::plugins
