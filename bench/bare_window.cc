// The baseline of the benchmarks: a bare WebKitGTK 4.1 window set up the way the
// shell sets up its own where it matters for a fair comparison (its own web
// context with a website data manager in a fresh temporary folder, the same
// renderer variables, a document-start script in the top frame, 1280x800), and
// one script-message handler with reply. It answers every message at once with
// null, except the four download commands of the installer stream, which it
// serves natively the plain way: begin opens a file in its temporary folder,
// each chunk's base64 text is read out of the message, decoded (with the
// shell's own chunk decoder, so that the comparison is of everything around
// it) and appended, install closes the file. It links GTK, WebKit and that
// decoder only.
//
//   bare-window URL [PAGE_SCRIPT]
//
// The document-start script gives the page `window.__BENCH_BARE__`:
//   invoke(cmd, args) -> promise of the handler's reply, built the way the
//                        shell's bridge builds its call ({key, cmd, args})
//   docStart          -> Date.now() when the script ran
// and the same invoke as `window.__WEBHOST_BRIDGE__.invoke`, where the shell's
// page script looks for its bridge. PAGE_SCRIPT, a file, is added after it as a
// second document-start script in the top frame: the shell's own page script,
// so that its installer bridge runs here unchanged.
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base64.h"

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
  Object.defineProperty(window, "__WEBHOST_BRIDGE__", { value: Object.freeze({ invoke: invoke }) });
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

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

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

// A property of a JS object; null when the value is no object.
Ref<JSCValue> property(JSCValue* object, const char* name) {
  if (!object || !jsc_value_is_object(object)) return nullptr;
  return Ref<JSCValue>(jsc_value_object_get_property(object, name));
}

std::string text_of(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return {};
  GCharPtr text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
}

// The file of the installer stream: opened by begin, appended to by each
// chunk, closed by install.
class StreamFile {
 public:
  explicit StreamFile(std::string folder) : folder_(std::move(folder)) {}
  ~StreamFile() { close_file(); }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  // Opens the file anew and answers its path; `error` is set when that fails.
  std::string begin(const std::string& name, std::string& error) {
    close_file();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      error = "bad file name";
      return {};
    }
    path_ = folder_ + "/" + name;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) error = std::strerror(errno);
    received_ = 0;
    return path_;
  }

  // Decodes the text and appends its bytes; false with an error text when it fails.
  bool append(std::string_view text, std::string& error) {
    if (fd_ < 0) {
      error = "no download in progress";
      return false;
    }
    const auto bytes = talvex::decode_base64(text);
    if (!bytes) {
      error = bytes.error().message;
      return false;
    }
    std::size_t written = 0;
    while (written < bytes->size()) {
      const ssize_t count = ::write(fd_, bytes->data() + written, bytes->size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        error = count < 0 ? std::strerror(errno) : "short write";
        return false;
      }
      written += static_cast<std::size_t>(count);
    }
    received_ += bytes->size();
    return true;
  }

  std::size_t received() const { return received_; }
  const std::string& path() const { return path_; }

  void cancel() {
    if (close_file()) (void)::unlink(path_.c_str());
  }

  bool close_file() {
    if (fd_ < 0) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
  }

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
  std::size_t received_ = 0;
};

// Serves the download commands of the installer stream; every other message
// is answered at once with null.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& stream = *static_cast<StreamFile*>(data);
  JSCContext* context = jsc_value_get_context(message);
  const Ref<JSCValue> cmd_value = property(message, "cmd");
  const std::string cmd = text_of(cmd_value.get());
  std::string error;
  Ref<JSCValue> answer;
  if (cmd == "morva_talvex_chunk") {
    const Ref<JSCValue> args = property(message, "args");
    const Ref<JSCValue> text = property(args.get(), "data");
    if (text && jsc_value_is_string(text.get())) {
      // The text as UTF-8 bytes, the one copy the engine makes of it.
      const BytesPtr raw(jsc_value_to_string_as_bytes(text.get()));
      gsize size = 0;
      const auto* bytes = raw ? static_cast<const char*>(g_bytes_get_data(raw.get(), &size)) : nullptr;
      if (stream.append(std::string_view(bytes ? bytes : "", bytes ? size : 0), error)) {
        answer = Ref<JSCValue>(jsc_value_new_number(context, static_cast<double>(stream.received())));
      }
    } else {
      error = "no data";
    }
  } else if (cmd == "morva_talvex_begin") {
    const Ref<JSCValue> args = property(message, "args");
    const Ref<JSCValue> name = property(args.get(), "filename");
    const std::string path = stream.begin(text_of(name.get()), error);
    if (error.empty()) answer = Ref<JSCValue>(jsc_value_new_string(context, path.c_str()));
  } else if (cmd == "morva_talvex_install") {
    if (stream.close_file()) {
      answer = Ref<JSCValue>(jsc_value_new_object(context, nullptr, nullptr));
      const Ref<JSCValue> exit(jsc_value_new_number(context, 0));
      const Ref<JSCValue> path(jsc_value_new_string(context, stream.path().c_str()));
      jsc_value_object_set_property(answer.get(), "exit", exit.get());
      jsc_value_object_set_property(answer.get(), "path", path.get());
    } else {
      error = "no download in progress";
    }
  } else if (cmd == "morva_talvex_cancel") {
    stream.cancel();
  }
  if (!error.empty()) {
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return TRUE;
  }
  if (!answer) answer = Ref<JSCValue>(jsc_value_new_null(context));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

// The contents of a file, or nothing.
std::optional<std::string> read_file(const char* path) {
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool read = g_file_get_contents(path, &contents, &size, &error);
  const GCharPtr owned(contents);
  if (!read) {
    std::fprintf(stderr, "bare-window: cannot read %s: %s\n", path, error ? error->message : "?");
    if (error) g_error_free(error);
    return std::nullopt;
  }
  return std::string(owned.get(), size);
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
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s URL [PAGE_SCRIPT]\n", argv[0]);
    return 2;
  }
  std::optional<std::string> page_script;
  if (argc == 3) {
    page_script = read_file(argv[2]);
    if (!page_script) return 2;
  }
  set_default_one("WEBKIT_DISABLE_DMABUF_RENDERER");
  set_default_one("WEBKIT_DISABLE_COMPOSITING_MODE");
  gtk_init(nullptr, nullptr);

  const TempFolder folder;
  if (folder.path().empty()) return 1;
  const GCharPtr data_dir(g_build_filename(folder.path().c_str(), "data", nullptr));
  const GCharPtr cache_dir(g_build_filename(folder.path().c_str(), "cache", nullptr));
  const GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  StreamFile stream(folder.path());

  {
    Ref<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                     "base-cache-directory", cache_dir.get(), nullptr)));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager.get()),
                                                 cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    Ref<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data_manager.get()));

    Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kChannel, nullptr);
    g_signal_connect(content.get(), "script-message-with-reply-received::bench", G_CALLBACK(on_message), &stream);
    const UserScriptPtr script(webkit_user_script_new(kDocumentStartScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    if (page_script) {
      const UserScriptPtr extra(webkit_user_script_new(page_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                       nullptr));
      webkit_user_content_manager_add_script(content.get(), extra.get());
    }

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
