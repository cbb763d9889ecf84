#include "bridge.h"

#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>

#include "host/app.h"
#include "host/gobject.h"
#include "host/main_thread.h"
#include "host/window.h"
#include "mv_host_scripts.h"
#include "js_value.h"

namespace host {
namespace {

// Carries the one answer of a call back to the page, on the main thread.
class ReplyChannel final : public Responder::Channel, public std::enable_shared_from_this<ReplyChannel> {
 public:
  ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context, std::weak_ptr<const bool> window_alive)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GRef<JSCContext>::retain(context).release()),
        window_alive_(std::move(window_alive)) {}

  ~ReplyChannel() override {
    // The engine's objects are released on the main thread only.
    auto* reply = reply_;
    auto* context = context_;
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

  void send(std::string reply) override {
    post_to_main([self = shared_from_this(), reply = std::move(reply)] { self->deliver(reply); });
  }

 private:
  void deliver(const std::string& reply) {
    if (window_alive_.lock()) {
      GRef<JSCValue> value = GRef<JSCValue>::adopt(jsc_value_new_from_json(context_, reply.c_str()));
      webkit_script_message_reply_return_value(reply_, value.get());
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

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  App& app = window.app();
  const auto key = string_property(message, "key");
  if (!key || *key != app.invocation_key()) {
    std::fprintf(stderr, "webhost: dropped a command call from window `%s` without the invocation key\n",
                 window.label().c_str());
    // Holding the reply leaves the call unanswered for as long as the page lives.
    window.hold_unanswered(reply);
    return TRUE;
  }
  Invocation call;
  call.responder = Responder(std::make_shared<ReplyChannel>(reply, jsc_value_get_context(message), window.liveness()));
  call.command = string_property(message, "cmd").value_or("");
  call.window = CallingWindow{&app, window.label(), window.current_url()};
  call.state = &app.state();
  if (const auto bytes = string_property(message, "bytes")) {
    auto decoded = bytes_from_text(*bytes);
    if (!decoded) {
      call.responder.reject(decoded.error().message);
      return TRUE;
    }
    call.payload = std::move(decoded).value();
  } else {
    GRef<JSCValue> args = GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
    auto payload = payload_from_js(args.get());
    if (!payload) {
      call.responder.reject(payload.error().message);
      return TRUE;
    }
    call.payload = std::move(payload).value();
  }
  app.route(std::move(call));
  return TRUE;
}

}  // namespace

std::string bridge_script(std::string_view key, bool global_page_api) {
  std::string script(reinterpret_cast<const char*>(host_scripts::bridge_js.data()), host_scripts::bridge_js.size());
  replace_all(script, "@WEBHOST_KEY@", key);
  replace_all(script, "@WEBHOST_PAGE_API@", global_page_api ? "on" : "off");
  return script;
}

std::string make_invocation_key() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

void attach_bridge(WebKitUserContentManager* manager, Window& window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeChannel, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::webhost", G_CALLBACK(on_call), &window);
}

}  // namespace host
