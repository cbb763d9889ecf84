// Monitors and the pointer as pages see them: physical pixels.
#pragma once

#include <gtk/gtk.h>

#include "host/json.h"

namespace host::plugins {

// {name, size, position, workArea: {position, size}, scaleFactor}.
Json monitor_json(GdkMonitor* monitor);

// The monitor as JSON, or null when there is none.
Json monitor_or_null(GdkMonitor* monitor);

Json all_monitors_json(GdkDisplay* display);

// The monitor whose physical area holds the point, or null.
GdkMonitor* monitor_at_physical_point(GdkDisplay* display, double x, double y);

// {x, y} in physical pixels of the screen.
Json cursor_position_json(GdkDisplay* display);

Json physical_size(int width, int height, int scale);
Json physical_point(int x, int y, int scale);

}  // namespace host::plugins
