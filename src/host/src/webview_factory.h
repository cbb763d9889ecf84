// Builds the GTK window and its webview from window options.
#pragma once

#include <string>

#include "host/result.h"
#include "host/window_options.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace host {

struct WindowParts {
  GtkWidget* window;
  WebKitWebView* webview;
  WebKitUserContentManager* content;  // owned by the webview
};

// `host_script` is injected before the window's own init scripts.
Result<WindowParts> make_window(WebKitWebContext* context, const WindowOptions& options, const std::string& host_script);

}  // namespace host
