// One tray icon as a freedesktop StatusNotifierItem on the session bus.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/gobject.h"
#include "host/result.h"

namespace host::plugins {

inline constexpr std::string_view kNoTrayHost = "tray: no StatusNotifier host on this desktop";

struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;  // ARGB32 in network byte order, rows top down
};

// From RGBA pixels, 4 bytes a pixel.
TrayPixmap tray_pixmap(int width, int height, const std::vector<std::uint8_t>& rgba);

struct TrayLook {
  std::string id;
  std::string title;
  std::string tooltip;
  bool visible = true;
  TrayPixmap icon;
};

class StatusNotifierItem {
 public:
  // `on_click(menu_requested)`: the host asked for the primary action
  // (false) or for the context menu (true).
  using ClickHandler = std::function<void(bool menu_requested)>;

  // Exports the item and registers it with the desktop's watcher; fails with
  // kNoTrayHost when the session bus has no watcher (or there is no bus).
  static Result<std::unique_ptr<StatusNotifierItem>> create(TrayLook look, ClickHandler on_click);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  const std::string& bus_name() const { return bus_name_; }
  const TrayLook& look() const { return look_; }

  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  void set_visible(bool visible);
  void set_icon(TrayPixmap icon);

 private:
  StatusNotifierItem(GRef<GDBusConnection> bus, TrayLook look, ClickHandler on_click)
      : bus_(std::move(bus)), look_(std::move(look)), on_click_(std::move(on_click)) {}
  Status export_on_bus();
  void emit(const char* signal, GVariant* parameters);
  GVariant* property(const char* name) const;

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError**, gpointer self);

  GRef<GDBusConnection> bus_;
  TrayLook look_;
  ClickHandler on_click_;
  std::string bus_name_;
  guint registration_ = 0;
};

}  // namespace host::plugins
