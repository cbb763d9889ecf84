/*
 * Answers the webview commands: it lists the webviews, reports where one sits in its window and
 * how large it is, and opens or closes its inspector. on_webview finds the target window and makes
 * sure it has a webview before the query runs. Measurements are taken in logical units and
 * converted with the window's scale factor.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/app.h"
#include "host/window.h"
#include "monitors.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

// Where the webview sits inside its window, in logical units.
GtkAllocation webview_area(Window* window) {
  GtkWidget* webview = GTK_WIDGET(window->webview());
  GtkAllocation area{};
  gtk_widget_get_allocation(webview, &area);
  int x = 0;
  int y = 0;
  // The allocation's own x and y need not be relative to the toplevel window, so they are replaced
  // by translated coordinates. Translation needs a realized widget; before that the position is
  // reported as 0, 0.
  if (gtk_widget_get_realized(webview) &&
      gtk_widget_translate_coordinates(webview, window->gtk_window(), 0, 0, &x, &y)) {
    area.x = x;
    area.y = y;
  } else {
    area.x = 0;
    area.y = 0;
  }
  // GTK gives a widget that has not been laid out a 1 by 1 allocation. For an unrealized webview
  // in an 800 by 600 window this answers 800 by 600 instead.
  if (area.width <= 1 && area.height <= 1 && !gtk_widget_get_realized(webview)) {
    gtk_window_get_size(GTK_WINDOW(window->gtk_window()), &area.width, &area.height);
  }
  return area;
}

void toggle_devtools(Window* window) {
  WebKitWebView* webview = window->webview();
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  // The inspector is available only with developer extras on, so they are switched on first; they
  // stay on after it closes.
  if (!webkit_settings_get_enable_developer_extras(settings)) webkit_settings_set_enable_developer_extras(settings, TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(webview);
  // The inspector has a view of its own only while it is open.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

template <class F>
CoreCommand on_webview(F query) {
  return [query](Invocation call) {
    auto window = target_window(call);
    if (!window) return call.responder.reject(window.error().message);
    // The queries use the webview without a check of their own and rely on this one.
    if (!window.value()->webview()) return call.responder.reject("webview not found");
    call.responder.resolve(query(window.value()));
  };
}

}  // namespace

CommandTable webview_commands() {
  CommandTable table;
  table["get_all_webviews"] = [](Invocation call) {
    Json webviews = Json::array();
    if (call.window.app) {
      for (const std::string& label : call.window.app->window_labels()) {
        // A window and its webview share one label, so both fields carry the same value.
        webviews.push_back(Json{{"label", label}, {"windowLabel", label}});
      }
    }
    call.responder.resolve(std::move(webviews));
  };
  table["webview_position"] = on_webview([](Window* w) {
    const GtkAllocation area = webview_area(w);
    return physical_point(area.x, area.y, gtk_widget_get_scale_factor(w->gtk_window()));
  });
  table["webview_size"] = on_webview([](Window* w) {
    const GtkAllocation area = webview_area(w);
    return physical_size(area.width, area.height, gtk_widget_get_scale_factor(w->gtk_window()));
  });
  table["internal_toggle_devtools"] = on_webview([](Window* w) {
    toggle_devtools(w);
    return Json(nullptr);
  });
  return table;
}

}  // namespace host::plugins
