/*
 * Joins the page script to the application's command routing. The script is filled in with the
 * run's invocation key and the call limits; on_call then checks that key on each message, builds
 * the Invocation and passes it to App::route. The answer travels back through a ReplyChannel,
 * which may be used from another thread but touches the engine's objects on the main thread. The
 * key must exist before the script is built, and the bridge must be attached before the page makes
 * calls.
 */
#include "bridge.h"

#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/app.h"
#include "host/gobject.h"
#include "host/main_thread.h"
#include "host/window.h"
#include "js_value.h"
#include "mv_host_scripts.h"

namespace host {
namespace {

// Carries the one answer of a call back to the page, on the main thread:
// at once when the answer is given there, through the loop otherwise.
class ReplyChannel final : public Responder::Channel, public std::enable_shared_from_this<ReplyChannel> {
 public:
  // Takes references of its own on the reply and the context, because the answer may come long
  // after the signal handler has returned. The window is only watched through the weak pointer,
  // not kept alive.
  ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context, std::weak_ptr<const bool> window_alive)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GRef<JSCContext>::retain(context).release()),
        window_alive_(std::move(window_alive)) {}

  ~ReplyChannel() override {
    // The engine's objects are released on the main thread only.
    auto* reply = reply_;
    // The pointers are copied so that the posted release does not refer to this object, which is
    // gone by the time it runs.
    auto* context = context_;
    // After an answer was delivered both are null. The rest is for a call whose responder was
    // dropped unanswered.
    if (!reply && !context) return;
    auto release = [reply, context] {
      if (reply) webkit_script_message_reply_unref(reply);
      if (context) g_object_unref(context);
    };
    if (on_main_thread()) {
      release();
    } else {
      post_to_main(release);
    }
  }

  void resolve(Json value) override { send(true, std::move(value)); }
  void reject(std::string error) override { send(false, Json(std::move(error))); }

 private:
  // The posted job holds a shared pointer to the channel, which keeps it alive until the delivery.
  // This needs the channel to be owned by a shared_ptr, as on_call creates it.
  void send(bool ok, Json value) {
    if (on_main_thread()) {
      deliver(ok, value);
      return;
    }
    post_to_main([self = shared_from_this(), ok, value = std::move(value)] { self->deliver(ok, value); });
  }

  // Main thread only, and at most once per channel, since it gives up both references at the end.
  void deliver(bool ok, const Json& value) {
    // If the window is gone the answer is dropped, but the references are still released below.
    if (window_alive_.lock()) {
      if (ok) {
        GRef<JSCValue> js = js_value(context_, value);
        webkit_script_message_reply_return_value(reply_, js.get());
      } else {
        webkit_script_message_reply_return_error_message(reply_, error_text(value).c_str());
      }
    }
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::weak_ptr<const bool> window_alive_;
};

// `from` must not be empty, or the search would match forever. It resumes behind the inserted
// text, so a replacement that contains `from` is not replaced again: X to XX turns "aXb" into
// "aXXb" and stops.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Returns TRUE on every path, refusals included, to mark the message as handled here. `reader`
// lives on this stack and is borrowed by the payload callback, so route() must read the payload
// before it returns and must not keep the callback.
gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  App& app = window.app();
  const MessageReader reader(message, app.invocation_key());
  if (!reader.keyed()) {
    std::fprintf(stderr, "webhost: dropped a command call from window `%s` without the invocation key\n",
                 window.label().c_str());
    // Holding the reply leaves the call unanswered for as long as the page lives.
    window.hold_unanswered(reply);
    return TRUE;
  }
  Invocation call;
  // The responder is in place before the command is examined, so that a malformed call is rejected
  // with a message instead of being left without an answer.
  call.responder = Responder(std::make_shared<ReplyChannel>(reply, jsc_value_get_context(message), window.liveness()));
  if (!reader.command()) {
    call.responder.reject(reader.command().error().message);
    return TRUE;
  }
  call.command = reader.command().value();
  const PageAddress& page = window.page();
  call.window = CallingWindow{&app, window.label(), page.text};
  call.state = &app.state();
  // The window may be gone once the call has been routed.
  app.route(std::move(call), page, [&reader] { return reader.payload(); });
  return TRUE;
}

}  // namespace

// The embedded script is copied by its size and need not end in a zero byte. The limits are
// written in from kCallBudget, so changing them there changes the script as well.
std::string bridge_script(std::string_view key, bool global_page_api) {
  std::string script(reinterpret_cast<const char*>(host_scripts::bridge_js.data()), host_scripts::bridge_js.size());
  replace_all(script, "@WEBHOST_KEY@", key);
  replace_all(script, "@WEBHOST_PAGE_API@", global_page_api ? "on" : "off");
  replace_all(script, "@WEBHOST_MAX_VALUES@", std::to_string(kCallBudget.values));
  replace_all(script, "@WEBHOST_MAX_TEXT@", std::to_string(kCallBudget.text));
  replace_all(script, "@WEBHOST_MAX_DEPTH@", std::to_string(kCallBudget.depth));
  return script;
}

// The source may fill the buffer in pieces, 10 bytes and then 6 for example, and the loop goes on
// until all 16 are there. Retries are counted over the whole call and not reset by progress: the
// 101st interrupted or empty attempt is an error.
Result<std::string> invocation_key_from(const RandomFill& fill) {
  unsigned char bytes[16];
  std::size_t filled = 0;
  int retries = 0;
  while (filled < sizeof bytes) {
    const long n = fill(bytes + filled, sizeof bytes - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
      continue;
    }
    // errno means something only after a negative result, so a return of 0 is treated as "not
    // ready yet". It is read at once, before another call can change it.
    const int error = n < 0 ? errno : EAGAIN;
    if ((error != EINTR && error != EAGAIN) || ++retries > kKeyRetries) {
      return Error{std::string("cannot make the invocation key: getrandom failed: ") + std::strerror(error),
                   ErrorKind::Io};
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    // High half first, and leading zeros stay: 0x0a becomes "0a". 16 bytes therefore always give
    // 32 digits.
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

// With flags of 0 getrandom waits until the kernel's random source is initialised, so an early
// start blocks here rather than failing.
std::string make_invocation_key() {
  auto key = invocation_key_from([](unsigned char* buffer, std::size_t size) {
    return static_cast<long>(getrandom(buffer, size, 0));
  });
  if (!key) {
    std::fprintf(stderr, "error: %s\n", key.error().message.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return std::move(key).value();
}

// The part of the signal name after "::" must equal kBridgeChannel, so the two have to be changed
// together. The handler gets the window as a plain pointer, which must stay valid for as long as
// `manager` can send messages.
void attach_bridge(WebKitUserContentManager* manager, Window& window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeChannel, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::webhost", G_CALLBACK(on_call), &window);
}

}  // namespace host
