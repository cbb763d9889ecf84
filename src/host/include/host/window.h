// A top-level window of the host with its one webview.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/result.h"
#include "host/window_options.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace host {

class App;

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  App& app() const { return app_; }

  // The address of the page the webview shows now.
  std::string current_url() const;
  void navigate(const WindowAddress& address);

  // The native objects, for the few policies that are the engine's business.
  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }

 private:
  friend class App;
  Window(App& app, std::string label, GtkWidget* window, WebKitWebView* webview);

  App& app_;
  std::string label_;
  GtkWidget* window_;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* webview_;
};

}  // namespace host
