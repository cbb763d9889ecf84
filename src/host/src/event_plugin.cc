/*
 * Implements the event commands that pages call: listening, no longer listening, and emitting to
 * all windows or to one. Each command checks its arguments, acts through the App and then answers;
 * the first bad argument rejects the call before anything is changed. Listeners are kept in the
 * calling window, while emitted events are posted through the App.
 */
#include "host/event_plugin.h"

#include "host/app.h"
#include "host/args.h"

namespace host {
namespace {

Result<std::string> event_name(const Args& args) {
  auto name = args.text("event");
  if (!name) return name;
  if (!is_valid_event_name(name.value())) return Error{"invalid event name `" + name.value() + "`"};
  return name;
}

// Turns an absent or null id into an error, which optional_unsigned alone would let pass as empty.
Result<std::uint64_t> listener_id(const Args& args, std::string_view key) {
  auto id = args.optional_unsigned(key);
  if (!id) return id.error();
  if (!id.value()) return Error{"command listener id missing: " + std::string(key)};
  return *id.value();
}

// A call without a "payload" key, or with raw bytes, yields a JSON null, so emitting without data
// is allowed.
Json payload_of(const Invocation& call) {
  if (const Json* object = std::get_if<Json>(&call.payload); object && object->is_object()) {
    if (const auto found = object->find("payload"); found != object->end()) return *found;
  }
  return nullptr;
}

// The window is found by the caller's own label, so a page registers listeners for its own window
// alone. The id the page sent is returned to it and is what unlisten expects as "eventId".
void listen(Invocation call) {
  const Args args(call.command, call.payload);
  auto name = event_name(args);
  if (!name) return call.responder.reject(name.error().message);
  auto id = listener_id(args, "handler");
  if (!id) return call.responder.reject(id.error().message);
  Window* window = call.window.app->window(call.window.label);
  if (!window) return call.responder.reject("window not found");
  window->add_listener(name.value(), id.value());
  call.responder.resolve(id.value());
}

void unlisten(Invocation call) {
  const Args args(call.command, call.payload);
  auto name = event_name(args);
  if (!name) return call.responder.reject(name.error().message);
  auto id = listener_id(args, "eventId");
  if (!id) return call.responder.reject(id.error().message);
  // A window that is already gone is no error, since there is nothing left to remove.
  if (Window* window = call.window.app->window(call.window.label)) window->remove_listener(name.value(), id.value());
  call.responder.resolve(nullptr);
}

// Resolves once the event is posted, which says nothing about its delivery.
void emit(Invocation call) {
  auto name = event_name(Args(call.command, call.payload));
  if (!name) return call.responder.reject(name.error().message);
  call.window.app->emit(std::move(name).value(), payload_of(call));
  call.responder.resolve(nullptr);
}

// The target is not checked for existence: for an unknown label the call still resolves and
// App::emit_to drops the event.
void emit_to(Invocation call) {
  const Args args(call.command, call.payload);
  auto target = args.text("target");
  if (!target) return call.responder.reject(target.error().message);
  auto name = event_name(args);
  if (!name) return call.responder.reject(name.error().message);
  call.window.app->emit_to(std::move(target).value(), std::move(name).value(), payload_of(call));
  call.responder.resolve(nullptr);
}

}  // namespace

// Compares ASCII ranges directly, so the locale has no influence and the bytes of other UTF-8
// characters are refused. "app:file/open-1" is valid; "a b", "a.b" and the empty name are not.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// App::route finds these commands by the plugin name and the keys given here, so renaming one
// changes what pages must call.
CorePlugin event_plugin() {
  return CorePlugin{"event", {{"emit", emit}, {"emit_to", emit_to}, {"listen", listen}, {"unlisten", unlisten}}};
}

}  // namespace host
