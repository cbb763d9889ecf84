/*
 * Sets up the GTK application, runs its main loop, owns the windows by label and routes the calls
 * of their pages. What can fail early fails in build(); run() then connects the two signals and
 * does not return. The startup signal creates the web context that create_window needs, and
 * activation runs the setup hook, which may then open windows. Exit requests and events are posted
 * to the main thread, so exit_code_ and the walk over windows_ stay there. A page's call passes
 * the access decision before its payload is read or a handler is picked.
 */
#include "host/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "bridge.h"
#include "host/acl/access_check.h"
#include "host/acl/refusals.h"
#include "host/data_dir.h"
#include "host/gobject.h"
#include "host/main_thread.h"
#include "local_scheme.h"
#include "webview_factory.h"

namespace host {

// One leading slash is dropped because the host part already ends in one: "/a.html" and "a.html"
// give the same address. An empty path gives the root.
std::string local_page_url(std::string_view page_path) {
  std::string url(kLocalScheme);
  url.append("://").append(kLocalHost).append("/");
  if (!page_path.empty() && page_path.front() == '/') page_path.remove_prefix(1);
  url.append(page_path);
  return url;
}

// Members are initialised in the order the class declares them, so parts_ and invocation_key_ must
// be declared before bridge_script_, which is built from both.
App::App(Parts parts)
    : parts_(std::move(parts)),
      invocation_key_(make_invocation_key()),
      bridge_script_(bridge_script(invocation_key_, parts_.context.settings.global_page_api)) {}

Result<std::unique_ptr<App>> App::build(Parts parts) {
  if (parts.context.settings.identifier.empty()) return Error{"the application has no identifier"};
  // The set holds views into the plugins' own names, so it must not be used once `parts` has been
  // moved. A duplicate has to be refused here because route() takes the first plugin that matches
  // and would never reach the second.
  std::set<std::string_view> plugin_names;
  for (const auto& plugin : parts.core_plugins) {
    if (!plugin_names.insert(plugin.name).second) return Error{"two core plugins are named " + plugin.name};
  }
  auto data_dir = webview_data_dir(parts.context.settings.identifier);
  if (!data_dir) return data_dir.error();
  // The program's name gives the windows their class, whatever name the
  // program was started under (a link, a wrapper), so the desktop can match
  // them with the application's launcher.
  if (!parts.context.settings.product_name.empty()) g_set_prgname(parts.context.settings.product_name.c_str());
  // Checked here, so that a missing display is an error of the builder rather
  // than GTK's own warning and exit when the loop starts.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  // `parts` is moved from here on; the settings are read through app->parts_.
  std::unique_ptr<App> app(new App(std::move(parts)));
  app->data_dir_ = std::move(data_dir).value();
  // Without a desktop application id there is no single-instance rule: every
  // start is a process of its own.
  const char* id = app->parts_.context.settings.desktop_application_id ? app->parts_.context.settings.identifier.c_str()
                                                                 : nullptr;
  app->gtk_app_ = gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS);
  if (!app->gtk_app_) return Error{"cannot create the GTK application"};
  return app;
}

// The windows go first, while the web context and the application they were created with are still
// referenced.
App::~App() {
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
  if (gtk_app_) g_object_unref(gtk_app_);
}

// Runs inside g_application_run, before the first activation. Until it has set web_context_,
// create_window refuses to work.
void App::on_startup() {
  const std::string& data_dir = data_dir_;
  const GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), parts_.context.settings.identifier.c_str(), nullptr));
  GRef<WebKitWebsiteDataManager> data_manager = GRef<WebKitWebsiteDataManager>::adopt(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               data_dir.c_str(), "base-cache-directory", cache_dir.get(),
                                               nullptr)));
  // Without a storage file the cookies would be kept in memory and lost at exit.
  const GCharPtr cookie_file(g_build_filename(data_dir.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager.get()),
                                               cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
  register_local_scheme(web_context_, parts_.context.assets);

  const RgbaImage& icon = parts_.context.default_window_icon;
  // The buffer must hold exactly four bytes per pixel, since GDK reads it by the dimensions alone:
  // 32 by 32 needs 4096 bytes, in rows of 128. The factors are widened before multiplying so that
  // the product cannot overflow an int. An icon that does not fit is skipped without an error.
  if (icon.width > 0 && icon.height > 0 &&
      icon.pixels.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    // The pixels are static data of the binary: the pixbuf borrows them.
    GRef<GdkPixbuf> pixbuf = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                 icon.width * 4, nullptr, nullptr));
    gtk_window_set_default_icon(pixbuf.get());
  }
}

// With an application id, starting the program again activates the process that already runs. The
// set_up_ flag keeps the setup hook from running a second time then.
void App::on_activate() {
  if (set_up_) return;
  set_up_ = true;
  if (!parts_.setup) return;
  const Status status = parts_.setup(*this);
  if (!status) {
    std::fprintf(stderr, "error while running the setup hook: %s\n", status.error().message.c_str());
    std::fflush(stderr);
    std::abort();
  }
}

// Does not return: the process ends in std::exit. The signal handlers get `this` as a plain
// pointer, so the App must outlive the loop.
void App::run() {
  g_signal_connect_swapped(gtk_app_, "startup", G_CALLBACK(+[](App* self) { self->on_startup(); }), this);
  g_signal_connect_swapped(gtk_app_, "activate", G_CALLBACK(+[](App* self) { self->on_activate(); }), this);
  // The command line belongs to the application, not to GApplication.
  const int status = g_application_run(G_APPLICATION(gtk_app_), 0, nullptr);
  mark_main_loop_ended();
  // A requested code other than 0 wins over the loop's status: 3 requested and status 0 exits with
  // 3. A request for 0 looks the same as no request and leaves the loop's status.
  const int code = exit_code_ != 0 ? exit_code_ : status;
  // Each window lets go of its widget as it is destroyed.
  windows_.clear();
  std::fflush(nullptr);
  std::exit(code);
}

// The code is stored in the same posted job that quits the loop, so run() finds it set when the
// loop returns.
void App::request_exit(int code) {
  post_to_main([this, code] {
    exit_code_ = code;
    g_application_quit(G_APPLICATION(gtk_app_));
  });
}

// The order of the steps matters: the bridge is attached and the window registered before it
// navigates, so that the page's first call is heard and a lookup by label finds its window. The
// returned pointer is borrowed from windows_ and ends with the entry there.
Result<Window*> App::create_window(const WindowOptions& options) {
  if (!web_context_) return Error{"the event loop is not running"};
  if (options.label.empty()) return Error{"a window needs a label"};
  if (windows_.find(options.label) != windows_.end()) {
    return Error{"a window labelled `" + options.label + "` already exists"};
  }
  auto parts = make_window(web_context_, options, bridge_script_);
  if (!parts) return parts.error();
  std::unique_ptr<Window> window(new Window(*this, options.label, parts->window, parts->webview));
  Window* raw = window.get();
  attach_bridge(parts->content, *raw);
  // GTK keeps the loop running while the application has windows, so each one has to be added to
  // it.
  gtk_application_add_window(gtk_app_, GTK_WINDOW(parts->window));
  windows_.emplace(options.label, std::move(window));
  raw->navigate(options.address);
  if (options.visible) {
    gtk_widget_show_all(parts->window);
    if (options.focused) gtk_window_present(GTK_WINDOW(parts->window));
  }
  return raw;
}

// Null for an unknown label. The pointer is borrowed and must not be kept past forget_window.
Window* App::window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

// Erasing the entry destroys the Window, so pointers handed out for it dangle afterwards. An
// unknown label changes nothing.
void App::forget_window(const std::string& label) { windows_.erase(label); }

// The event goes to the windows that exist when the posted job runs, which may differ from those
// at the time of the call.
void App::emit(std::string event, Json payload) {
  post_to_main([this, event = std::move(event), payload = std::move(payload)] {
    for (auto& [label, window] : windows_) window->deliver_event(event, payload);
  });
}

// The payload is turned into text before posting, which keeps the order of its keys and leaves the
// caller's object free to change. Invalid UTF-8 is replaced, because the default handling of dump
// would throw.
void App::emit_ordered(std::string event, const nlohmann::ordered_json& payload) {
  post_to_main([this, event = std::move(event), text = payload.dump(-1, ' ', false, Json::error_handler_t::replace)] {
    for (auto& [label, window] : windows_) window->deliver_event_json(event, text);
  });
}

// The label is looked up when the job runs. If no such window exists by then, the event is dropped
// and the caller is not told.
void App::emit_to(std::string label, std::string event, Json payload) {
  post_to_main([this, label = std::move(label), event = std::move(event), payload = std::move(payload)] {
    if (Window* target = window(label)) target->deliver_event(event, payload);
  });
}

// Decides on the access first, so a refused call costs no payload conversion. `caller` points into
// `page`, which must stay valid until the decision is made.
void App::route(Invocation call, const PageAddress& page, const PayloadReader& read_payload) {
  const acl::Caller caller{call.window.label, call.window.label, page.local,
                           page.parsed ? &*page.parsed : nullptr};
  auto decision = acl::decide(parts_.context.access_authority, call.command, caller);
  if (auto* refusal = std::get_if<acl::Refusal>(&decision)) {
    call.responder.reject(std::move(refusal->message));
    return;
  }
  auto payload = read_payload();
  if (!payload) {
    call.responder.reject(payload.error().message);
    return;
  }
  call.payload = std::move(payload).value();
  auto& dispatch = std::get<acl::Dispatch>(decision);
  // A core command is looked up by plugin and then by command name, with a refusal of its own for
  // each miss; other calls go to the application's handler.
  if (dispatch.core) {
    const auto plugin = std::find_if(parts_.core_plugins.begin(), parts_.core_plugins.end(),
                                     [&](const CorePlugin& p) { return p.name == dispatch.core->plugin; });
    if (plugin == parts_.core_plugins.end()) {
      call.responder.reject(acl::plugin_not_found(dispatch.core->plugin));
      return;
    }
    const auto command = plugin->commands.find(dispatch.core->command);
    if (command == plugin->commands.end()) {
      call.responder.reject(acl::command_not_found(dispatch.core->command));
      return;
    }
    // The command takes the whole call, its responder included, and so may answer after this
    // method has returned.
    command->second(std::move(call));
    return;
  }
  // A handler that returns false must leave the responder in `call` unanswered, because the
  // rejection is sent through it.
  if (!parts_.invoke_handler || !parts_.invoke_handler(call)) {
    call.responder.reject(acl::command_not_found(call.command));
  }
}

}  // namespace host
