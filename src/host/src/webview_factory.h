// Builds the GTK window and its webview from window options.
#pragma once

#include "host/result.h"
#include "host/window_options.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace host {

struct WindowParts {
  GtkWidget* window;
  WebKitWebView* webview;
};

Result<WindowParts> make_window(WebKitWebContext* context, const WindowOptions& options);

}  // namespace host
