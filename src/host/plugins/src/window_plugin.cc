/*
 * Answers questions about windows, monitors and the pointer, and toggles maximizing. Commands
 * about one window go through on_window, which resolves the target and turns the query's plain
 * value into JSON; commands about the screen go through on_display, whose queries may also fail.
 * Many queries need the GDK window, which exists only once the GTK window is realized, so each has
 * a fallback for the time before.
 */
#include <gtk/gtk.h>

#include <string>

#include "arg_helpers.h"
#include "host/app.h"
#include "host/gobject.h"
#include "host/window.h"
#include "monitors.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

GtkWindow* as_gtk_window(Window* window) { return GTK_WINDOW(window->gtk_window()); }

GdkWindowState gdk_state(Window* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window->gtk_window());
  // An unrealized window has no state bits, so the minimized, fullscreen and always-on-top queries
  // all answer false for it.
  return gdk_window ? gdk_window_get_state(gdk_window) : static_cast<GdkWindowState>(0);
}

bool has_state(Window* window, GdkWindowState flag) { return (gdk_state(window) & flag) != 0; }

int scale_of(Window* window) { return gtk_widget_get_scale_factor(window->gtk_window()); }

Json inner_size(Window* window) {
  int width = 0;
  int height = 0;
  // This size leaves out the frame that a window manager adds; outer_size includes it.
  gtk_window_get_size(as_gtk_window(window), &width, &height);
  return physical_size(width, height, scale_of(window));
}

Json outer_size(Window* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window->gtk_window());
  // Before the window is realized no frame is known, so outer and inner size are the same.
  // outer_position falls back in the same way.
  if (!gdk_window) return inner_size(window);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return physical_size(frame.width, frame.height, scale_of(window));
}

Json inner_position(Window* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window->gtk_window());
  int x = 0;
  int y = 0;
  if (gdk_window) {
    // The origin is the content area's corner in root window coordinates, whereas the fallback
    // below asks GTK for the window's position, which may count the frame.
    gdk_window_get_origin(gdk_window, &x, &y);
  } else {
    gtk_window_get_position(as_gtk_window(window), &x, &y);
  }
  return physical_point(x, y, scale_of(window));
}

Json outer_position(Window* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window->gtk_window());
  if (!gdk_window) return inner_position(window);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return physical_point(frame.x, frame.y, scale_of(window));
}

// An explicit preference for dark wins; otherwise the theme name decides by its ending, ignoring
// case. "Adwaita-dark" and "Adwaita:dark" give "dark", while "Darkness" gives "light" because only
// the suffix counts.
std::string theme_of(Window* window) {
  GtkSettings* settings = gtk_widget_get_settings(window->gtk_window());
  if (!settings) return "light";
  gboolean prefer_dark = FALSE;
  gchar* raw_theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_theme, nullptr);
  // g_object_get returns a copy of the string that the caller must free.
  const GCharPtr theme(raw_theme);
  if (prefer_dark) return "dark";
  const std::string name = theme ? theme.get() : "";
  const GCharPtr lower(g_ascii_strdown(name.c_str(), -1));
  // A view into `lower`, which therefore has to stay alive until the comparison is done.
  const std::string_view lowered(lower.get());
  return lowered.ends_with("-dark") || lowered.ends_with(":dark") ? "dark" : "light";
}

void toggle_maximize(Window* window) {
  GtkWindow* gtk_window = as_gtk_window(window);
  // A window of fixed size is left as it is, in line with is_maximizable answering false for it.
  if (!gtk_window_get_resizable(gtk_window)) return;
  if (gtk_window_is_maximized(gtk_window)) {
    gtk_window_unmaximize(gtk_window);
  } else {
    // This only asks the window manager, so is_maximized may still give the old answer right after
    // the command resolves.
    gtk_window_maximize(gtk_window);
  }
}

// A command on one window, answering what `query` says about it.
template <class F>
CoreCommand on_window(F query) {
  return [query](Invocation call) {
    auto window = target_window(call);
    if (!window) return call.responder.reject(window.error().message);
    // The explicit Json lets queries return strings, numbers, booleans or ready JSON alike. Such a
    // query has no way to report failure; one that can fail belongs in a command like those of
    // on_display.
    call.responder.resolve(Json(query(window.value())));
  };
}

// Uses the caller's own window and ignores any `label` argument, because the display commands are
// not about a particular window. Without such a window the default display is used, which is null
// when GDK has none open; on_display rejects that case.
GdkDisplay* display_of(const Invocation& call) {
  if (call.window.app) {
    if (Window* window = call.window.app->window(call.window.label); window && window->gtk_window()) {
      return gtk_widget_get_display(window->gtk_window());
    }
  }
  return gdk_display_get_default();
}

template <class F>
CoreCommand on_display(F query) {
  return [query](Invocation call) {
    GdkDisplay* display = display_of(call);
    if (!display) return call.responder.reject("window: no display");
    answer(call, query(call, display));
  };
}

Result<Json> primary_monitor(const Invocation&, GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some desktops, Wayland ones among them, name no primary monitor; the first one then stands in.
  // With no monitors at all the pointer stays null.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor_or_null(monitor);
}

Result<Json> monitor_from_point(const Invocation& call, GdkDisplay* display) {
  const Args args(call.command, call.payload);
  // The coordinates are checked in turn, so if both are bad the error speaks of `x`.
  auto x = args.number("x");
  if (!x) return x.error();
  auto y = args.number("y");
  if (!y) return y.error();
  return monitor_or_null(monitor_at_physical_point(display, x.value(), y.value()));
}

}  // namespace

CommandTable window_commands() {
  CommandTable table;
  table["get_all_windows"] = [](Invocation call) {
    if (!call.window.app) return call.responder.resolve(Json::array());
    call.responder.resolve(Json(call.window.app->window_labels()));
  };
  table["title"] = on_window([](Window* w) {
    const char* title = gtk_window_get_title(as_gtk_window(w));
    // GTK returns null for a window that never had a title, and a std::string must not be built
    // from null.
    return std::string(title ? title : "");
  });
  table["inner_size"] = on_window(inner_size);
  table["outer_size"] = on_window(outer_size);
  table["inner_position"] = on_window(inner_position);
  table["outer_position"] = on_window(outer_position);
  // GTK 3 scale factors are whole numbers, so a scale of 2 is answered as 2.0 and a fractional one
  // is not seen here.
  table["scale_factor"] = on_window([](Window* w) { return static_cast<double>(scale_of(w)); });
  table["is_maximized"] = on_window([](Window* w) { return gtk_window_is_maximized(as_gtk_window(w)) != FALSE; });
  table["is_minimized"] = on_window([](Window* w) { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); });
  table["is_fullscreen"] = on_window([](Window* w) { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); });
  // Reads the state GDK last received, not what the program asked for, so a window manager that
  // ignores the request leads to false.
  table["is_always_on_top"] = on_window([](Window* w) { return has_state(w, GDK_WINDOW_STATE_ABOVE); });
  table["is_focused"] = on_window([](Window* w) { return gtk_window_is_active(as_gtk_window(w)) != FALSE; });
  // This is the widget's own visible flag: a minimized or fully covered window still answers true.
  table["is_visible"] = on_window([](Window* w) { return gtk_widget_get_visible(w->gtk_window()) != FALSE; });
  table["is_decorated"] = on_window([](Window* w) { return gtk_window_get_decorated(as_gtk_window(w)) != FALSE; });
  table["is_resizable"] = on_window([](Window* w) { return gtk_window_get_resizable(as_gtk_window(w)) != FALSE; });
  table["is_closable"] = on_window([](Window* w) { return gtk_window_get_deletable(as_gtk_window(w)) != FALSE; });
  // GTK offers maximizing exactly to resizable windows, and always offers
  // minimizing.
  table["is_maximizable"] = on_window([](Window* w) { return gtk_window_get_resizable(as_gtk_window(w)) != FALSE; });
  table["is_minimizable"] = on_window([](Window*) { return true; });
  table["is_enabled"] = on_window([](Window* w) { return gtk_widget_get_sensitive(w->gtk_window()) != FALSE; });
  table["is_skip_taskbar"] =
      on_window([](Window* w) { return gtk_window_get_skip_taskbar_hint(as_gtk_window(w)) != FALSE; });
  // There is no protection of window content from capture on this desktop.
  table["is_content_protected"] = on_window([](Window*) { return false; });
  table["theme"] = on_window(theme_of);
  table["current_monitor"] = on_window([](Window* w) {
    GdkDisplay* display = gtk_widget_get_display(w->gtk_window());
    GdkWindow* gdk_window = gtk_widget_get_window(w->gtk_window());
    // Before the window is realized it is on no monitor yet, so the primary one is used, and after
    // that the first in the list.
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    return monitor_or_null(monitor);
  });
  table["primary_monitor"] = on_display(primary_monitor);
  table["available_monitors"] = on_display([](const Invocation&, GdkDisplay* d) -> Result<Json> {
    return all_monitors_json(d);
  });
  table["monitor_from_point"] = on_display(monitor_from_point);
  table["cursor_position"] = on_display([](const Invocation&, GdkDisplay* d) -> Result<Json> {
    return cursor_position_json(d);
  });
  table["internal_toggle_maximize"] = [](Invocation call) {
    auto window = target_window(call);
    if (!window) return call.responder.reject(window.error().message);
    // The answer is null even when a fixed-size window was left alone, so a page has to ask
    // is_maximized to learn the state.
    toggle_maximize(window.value());
    call.responder.resolve(nullptr);
  };
  return table;
}

}  // namespace host::plugins
