/*
 * Describes monitors and the pointer as JSON in physical pixels. GDK reports geometry in logical
 * pixels, so the functions multiply by a monitor's integer scale factor before a value leaves this
 * code. They keep no state and ask GDK afresh on each call.
 */
#include "monitors.h"

#include <string>

namespace host::plugins {

Json physical_size(int width, int height, int scale) {
  return Json{{"width", width * scale}, {"height", height * scale}};
}

Json physical_point(int x, int y, int scale) { return Json{{"x", x * scale}, {"y", y * scale}}; }

// The monitor must not be null; monitor_or_null handles that case. At scale 2, a 1920 by 1080
// geometry is reported as 3840 by 2160.
Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // GDK may not know the model, and building a std::string from null is undefined, so the name
  // becomes JSON null.
  const char* model = gdk_monitor_get_model(monitor);
  return Json{{"name", model ? Json(std::string(model)) : Json(nullptr)},
              {"size", physical_size(geometry.width, geometry.height, scale)},
              {"position", physical_point(geometry.x, geometry.y, scale)},
              {"workArea",
               {{"position", physical_point(work_area.x, work_area.y, scale)},
                {"size", physical_size(work_area.width, work_area.height, scale)}}},
              {"scaleFactor", static_cast<double>(scale)}};
}

Json monitor_or_null(GdkMonitor* monitor) { return monitor ? monitor_json(monitor) : Json(nullptr); }

Json all_monitors_json(GdkDisplay* display) {
  Json monitors = Json::array();
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(monitor_json(monitor));
  }
  return monitors;
}

GdkMonitor* monitor_at_physical_point(GdkDisplay* display, double x, double y) {
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    // The right and bottom edges are excluded, so a width of 1920 at x 0 and scale 1 covers 0 to
    // 1919. The first match in GDK's order wins.
    if (x >= area.x * scale && x < (area.x + area.width) * scale && y >= area.y * scale &&
        y < (area.y + area.height) * scale) {
      return monitor;
    }
  }
  return nullptr;
}

Json cursor_position_json(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Json{{"x", 0}, {"y", 0}};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The lookup takes logical coordinates, so it comes before the scaling.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  return physical_point(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
}

}  // namespace host::plugins
