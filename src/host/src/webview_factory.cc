/*
 * Creates the content manager, the webview and the top-level window in that order, then packs the
 * webview into the window. Nothing is shown here; the caller gets plain pointers and shows the
 * window itself.
 */
#include "webview_factory.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "host/gobject.h"

namespace host {
namespace {

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

void add_init_scripts(WebKitUserContentManager* manager, const std::vector<std::string>& scripts) {
  for (const auto& source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference to an added script, so the one from creation is given
    // back.
    webkit_user_script_unref(script);
  }
}

}  // namespace

Result<WindowParts> make_window(WebKitWebContext* context, const WindowOptions& options, const std::string& host_script) {
  GRef<WebKitUserContentManager> content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_init_scripts(content.get(), {host_script});
  add_init_scripts(content.get(), options.init_scripts);

  // The context and the content manager can be set only while the webview is being constructed, so
  // both go in as properties here.
  auto* webview = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(), nullptr));
  if (!webview) return Error{"cannot create the webview"};

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), to_pixels(options.inner_size.width),
                              to_pixels(options.inner_size.height));
  if (options.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = to_pixels(options.min_inner_size->width);
    hints.min_height = to_pixels(options.min_inner_size->height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), options.decorations);
  gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
  if (options.maximized) gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  // The local reference to the content manager ends with this function; the pointer handed out
  // stays valid because the webview holds another.
  return WindowParts{window, webview, content.get()};
}

}  // namespace host
