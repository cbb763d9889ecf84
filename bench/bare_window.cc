// The baseline of the benchmarks: a bare WebKitGTK 4.1 window set up the way the
// shell sets up its own where it matters for a fair comparison (its own web
// context with a website data manager in a fresh temporary folder, the same
// renderer variables, a document-start script in the top frame, 1280x800), and
// one script-message handler with reply that answers every message at once
// with null. It links GTK and WebKit only.
//
//   bare-window URL
//
// The document-start script gives the page `window.__BENCH_BARE__`:
//   invoke(cmd, args) -> promise of the handler's reply, built the way the
//                        shell's bridge builds its call ({key, cmd, args})
//   docStart          -> Date.now() when the script ran
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

constexpr const char* kChannel = "bench";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// The same shape of call as the shell's bridge: a closure holding the channel,
// a message object with a key, and a promise wrapping the engine's own.
constexpr const char* kDocumentStartScript = R"js(
(function () {
  "use strict";
  var docStart = Date.now();
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.bench;
  if (!channel || window.__BENCH_BARE__) return;
  var KEY = "0123456789abcdef0123456789abcdef";
  var post = channel.postMessage.bind(channel);
  var PromiseCtor = Promise;
  function invoke(cmd, args) {
    var message = { key: KEY, cmd: String(cmd), args: args === undefined ? {} : args };
    return new PromiseCtor(function (resolve, reject) {
      post(message).then(function (reply) { resolve(reply); }, function (error) {
        reject(String(error && error.message ? error.message : error));
      });
    });
  }
  Object.defineProperty(window, "__BENCH_BARE__",
                        { value: Object.freeze({ invoke: invoke, docStart: docStart }) });
})();
)js";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// A private temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    GError* error = nullptr;
    GCharPtr made(g_dir_make_tmp("bench-bare-XXXXXX", &error));
    if (made) {
      path_ = made.get();
    } else {
      std::fprintf(stderr, "bare-window: cannot create a temporary folder: %s\n", error ? error->message : "?");
      if (error) g_error_free(error);
    }
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

gboolean answer_null(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  Ref<JSCValue> value(jsc_value_new_null(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

gboolean quit_loop(gpointer) {
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void set_default_one(const char* name) {
  if (std::getenv(name) == nullptr) setenv(name, "1", 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  set_default_one("WEBKIT_DISABLE_DMABUF_RENDERER");
  set_default_one("WEBKIT_DISABLE_COMPOSITING_MODE");
  gtk_init(nullptr, nullptr);

  const TempFolder folder;
  if (folder.path().empty()) return 1;
  const GCharPtr data_dir(g_build_filename(folder.path().c_str(), "data", nullptr));
  const GCharPtr cache_dir(g_build_filename(folder.path().c_str(), "cache", nullptr));
  const GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));

  {
    Ref<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                     "base-cache-directory", cache_dir.get(), nullptr)));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager.get()),
                                                 cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    Ref<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data_manager.get()));

    Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kChannel, nullptr);
    g_signal_connect(content.get(), "script-message-with-reply-received::bench", G_CALLBACK(answer_null), nullptr);
    const UserScriptPtr script(webkit_user_script_new(kDocumentStartScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());

    auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                                 "user-content-manager", content.get(), nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                       if (gtk_main_level() > 0) gtk_main_quit();
                     }),
                     nullptr);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    g_unix_signal_add(SIGTERM, quit_loop, nullptr);
    g_unix_signal_add(SIGINT, quit_loop, nullptr);

    webkit_web_view_load_uri(webview, argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    // The window owns the webview; destroying it (when the loop ended by a
    // signal) lets go of the engine before the folder goes.
    if (window) gtk_widget_destroy(window);
  }
  return 0;
}
