#include "host/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/app.h"

namespace host {

Window::Window(App& app, std::string label, GtkWidget* window, WebKitWebView* webview)
    : app_(app), label_(std::move(label)), window_(window), webview_(webview) {
  // GTK destroys the window when the user closes it; the app then forgets it.
  g_signal_connect_swapped(window_, "destroy", G_CALLBACK(+[](Window* self) {
                             self->window_ = nullptr;
                             self->webview_ = nullptr;
                             self->app_.forget_window(self->label_);
                           }),
                           this);
}

Window::~Window() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

std::string Window::current_url() const {
  if (!webview_) return {};
  const char* uri = webkit_web_view_get_uri(webview_);
  return uri ? uri : "";
}

void Window::navigate(const WindowAddress& address) {
  if (!webview_) return;
  const std::string url =
      address.kind == WindowAddress::Kind::External ? address.location : local_page_url(address.location);
  webkit_web_view_load_uri(webview_, url.c_str());
}

}  // namespace host
