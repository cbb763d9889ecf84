// The host's core plugins, the groups of commands pages reach as
// "plugin:<plugin>|<command>".
//
// Every plugin registers exactly the commands its manifest "core:<plugin>"
// lists. The commands that pages may be granted work; the others answer
// "<plugin>: <command> is not offered to pages" (the access check refuses
// them before they are reached).
//
// Arguments are the named keys of the call's JSON object; "optional" keys may
// be missing or null. Window-bound commands act on the window named by the
// optional `label`, else on the calling window. Sizes and positions are
// physical pixels (logical GTK units times the scale factor).
//
// app
//   version, name, identifier        -> string from the application description
//   framework_version                -> string, the host's own version
//   bundle_type                      -> null (no bundle kind on this build)
//   supports_multiple_windows        -> true
//   register_listener {event, handler: u64}   -> null
//   remove_listener   {event, id: u64}        -> null
//
// window
//   get_all_windows                  -> [label, ...] in byte order
//   title {label?}                   -> string
//   inner_size, outer_size {label?}  -> {width, height}
//   inner_position, outer_position {label?} -> {x, y}
//   scale_factor {label?}            -> number
//   is_maximized, is_minimized, is_focused, is_visible, is_decorated,
//   is_resizable, is_fullscreen, is_closable, is_maximizable,
//   is_minimizable, is_enabled, is_always_on_top, is_skip_taskbar,
//   is_content_protected {label?}    -> bool
//   theme {label?}                   -> "light" | "dark"
//   current_monitor {label?}, primary_monitor -> Monitor | null
//   available_monitors               -> [Monitor, ...]
//   monitor_from_point {x, y}        -> Monitor | null
//   cursor_position                  -> {x, y}
//   internal_toggle_maximize {label?} -> null
//   Monitor = {name: string|null, size: {width, height}, position: {x, y},
//              workArea: {position: {x, y}, size: {width, height}},
//              scaleFactor: number}
//
// webview (one webview a window, labelled as its window)
//   get_all_webviews                 -> [{label, windowLabel}, ...]
//   webview_position {label?}        -> {x, y} inside the window
//   webview_size {label?}            -> {width, height}
//   internal_toggle_devtools {label?} -> null (opens or closes the inspector)
//
// path (see host/plugins/path_functions.h)
//   resolve_directory {directory: name | number, path?} -> string
//   resolve {paths: [string]}        -> string (absolute, from the cwd)
//   normalize {path}, dirname {path}, extname {path} -> string
//   join {paths: [string]}           -> string
//   basename {path, ext?}            -> string
//   is_absolute {path}               -> bool
//
// image (images are resources, named by resource id `rid`)
//   new {rgba: [byte], width, height} -> rid
//   from_bytes {bytes: [byte]}        -> rid (PNG, JPEG, ICO, ... decoded)
//   from_path {path}                  -> rid
//   rgba {rid}                        -> [byte] (4 a pixel, rows top down)
//   size {rid}                        -> {width, height}
//
// resources
//   close {rid}                       -> null
//
// menu (menus and items are resources)
//   new {kind, options?}              -> {rid, id}
//     kind: "Menu" | "Submenu" | "MenuItem" | "Check" | "Icon" | "Predefined"
//     options: {id?, text?, enabled?, checked?, accelerator?, icon?: rid,
//               item?: "Separator" | "Copy" | "Cut" | "Paste" | "SelectAll"
//                      | "Undo" | "Redo" | "CloseWindow" | "Quit",
//               items?: [rid]}        (items only for Menu and Submenu)
//   create_default                    -> {rid, id}
//   append {rid, items: [rid]}, prepend {rid, items: [rid]}  -> null
//   insert {rid, items: [rid], position} -> null
//   remove {rid, item: rid}           -> null
//   remove_at {rid, position}         -> {rid, id, kind} | null
//   items {rid}                       -> [{rid, id, kind}, ...]
//   get {rid, id}                     -> {rid, id, kind} | null (searches submenus)
//   popup {rid, label?, at?: {x, y}}  -> null (at the cursor unless `at`,
//                                       physical pixels inside the window)
//   set_as_window_menu, set_as_app_menu, set_as_windows_menu,
//   set_as_help_menu                  -> error (no menu bars of that kind here)
//   text {rid} -> string; set_text {rid, text} -> null
//   is_enabled {rid} -> bool; set_enabled {rid, enabled} -> null
//   is_checked {rid} -> bool; set_checked {rid, checked} -> null
//   set_accelerator {rid, accelerator: string|null} -> null
//   set_icon {rid, icon: rid|null}    -> null
//   Activating an item emits "menu-event" with payload {id} to every page;
//   predefined items do their edit, close-window or quit action instead.
//   Accelerators are shown beside the text; they bind no keys.
//
// tray (a StatusNotifierItem on the session bus; errors with
//       "tray: no StatusNotifier host on this desktop" where there is none)
//   new {options?: {id?, icon?: rid, menu?: rid, tooltip?, title?,
//                   showMenuOnLeftClick?, iconAsTemplate?, tempDirPath?}}
//                                     -> {rid, id}
//     Activating the icon pops the menu up (on a left click only when
//     showMenuOnLeftClick, the default).
//   get_by_id {id}                    -> rid | null
//   remove_by_id {id}                 -> null
//   set_icon {rid, icon: rid|null}, set_menu {rid, menu: rid|null},
//   set_tooltip {rid, tooltip: string|null}, set_title {rid, title: string|null},
//   set_visible {rid, visible}, set_temp_dir_path {rid, path: string|null},
//   set_icon_as_template {rid, asTemplate}, set_show_menu_on_left_click {rid, onLeft}
//                                     -> null
//   is_visible {rid}                  -> bool
#pragma once

#include <vector>

#include "host/acl/manifest.h"
#include "host/plugin.h"

namespace host::plugins {

// The nine core plugins, in name order: app, event (the one given), image,
// menu, path, resources, tray, webview, window. Image, menu and tray share one
// resource table, which resources|close closes from.
std::vector<CorePlugin> core_plugins(const acl::AclMap& manifests, CorePlugin event_plugin);

}  // namespace host::plugins
