/*
 * Implements the tray commands on top of StatusNotifierItem. A tray icon is a resource in the
 * shared table, and a registry maps the ids pages use to resource ids. `new` checks its options,
 * puts the icon on the bus and records it in both places; most other commands go through on_tray,
 * which finds the icon by `rid` before running its body. A click travels from the bus item to
 * TrayIcon::clicked, which may open the attached menu.
 */
#include <gtk/gtk.h>

#include <map>

#include "arg_helpers.h"
#include "host/args.h"
#include "image.h"
#include "menu_model.h"
#include "plugin_tables.h"
#include "status_notifier.h"

namespace host::plugins {
namespace {

// Ties together the bus item, its menu and the page's settings. Dropping the last share destroys
// the item and so takes the icon off the desktop. `item` is empty only while new_tray builds the
// icon; it is set before the icon enters the table, so command bodies use it without a check.
class TrayIcon final : public Resource {
 public:
  std::string_view kind() const override { return "a tray icon"; }

  std::unique_ptr<StatusNotifierItem> item;
  std::shared_ptr<MenuEntry> menu;
  bool show_menu_on_left_click = true;
  bool icon_as_template = false;
  std::string temp_dir_path;

  void clicked(bool menu_requested) const {
    // A context menu request opens the menu whenever there is one; a primary click does so only if
    // show_menu_on_left_click is set. With no menu, neither click does anything.
    if (!menu || (!menu_requested && !show_menu_on_left_click)) return;
    GtkMenu* gtk_menu = menu->gtk_menu();
    // GTK 3 menu items start hidden, so without this the menu could open with entries missing.
    gtk_widget_show_all(GTK_WIDGET(gtk_menu));
    // The desktop's host gives no window to anchor the menu to: it opens at
    // the pointer.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(gtk_menu, nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
};

// Tray icons by the id pages gave them.
struct TrayRegistry {
  // The same table other plugins use, so an icon can be closed there without `ids` hearing of it.
  // An entry in `ids` therefore counts only if its resource is still found.
  SharedResources resources;
  std::map<std::string, ResourceId, std::less<>> ids;
};
using SharedTrays = std::shared_ptr<TrayRegistry>;

TrayPixmap pixmap_of(const Image& image) {
  return tray_pixmap(static_cast<int>(image.width()), static_cast<int>(image.height()), image.rgba());
}

Result<std::shared_ptr<TrayIcon>> tray_of(const Invocation& call, const SharedTrays& trays) {
  auto rid = MoreArgs(call).resource_id("rid");
  if (!rid) return rid.error();
  return trays->resources->get<TrayIcon>(rid.value(), "a tray icon");
}

// No id is a success holding a null pointer, not an error, so callers must test both the result
// and the pointer inside. An id that is given but does not name an image is an error.
Result<std::shared_ptr<Image>> optional_image(const SharedResources& resources, std::optional<std::uint32_t> rid) {
  if (!rid) return std::shared_ptr<Image>();
  return resources->get<Image>(*rid, "an image");
}

Result<std::shared_ptr<MenuEntry>> optional_menu(const SharedResources& resources, std::optional<std::uint32_t> rid) {
  if (!rid) return std::shared_ptr<MenuEntry>();
  auto menu = resources->get<MenuEntry>(*rid, "a menu");
  if (!menu) return menu;
  // MenuEntry covers more kinds than whole menus, so the type check alone would let through an
  // entry that cannot serve as the tray's menu.
  if (menu.value()->menu_kind() != MenuKind::Menu) return Error{"resource id " + std::to_string(*rid) + " is not a menu"};
  return menu;
}

// Reads and checks every option before anything is created, so a bad argument leaves no icon on
// the bus and nothing in the table.
Result<Json> new_tray(const Invocation& call, const SharedTrays& trays) {
  const MoreArgs outer(call);
  auto options_value = outer.optional_value("options");
  if (!options_value) return options_value.error();
  // Leaving out `options` is the same as passing an empty object: each setting then takes its
  // default.
  const Payload options = options_value.value() ? *options_value.value() : Json::object();
  if (!std::get<Json>(options).is_object()) return outer.invalid("options", type_mismatch(std::get<Json>(options), "a map"));
  const Args text_args(call.command, options);
  const MoreArgs args(call.command, options);

  auto id = text_args.optional_text("id");
  if (!id) return id.error();
  static unsigned counter = 0;
  // The counter advances even when the page gives an id, because the fallback text is built either
  // way. If the first icon is called "main", the next one without an id becomes "tray-2".
  const std::string tray_id = id.value().value_or("tray-" + std::to_string(++counter));
  // Only an icon that is still in the table blocks its id. A leftover entry of a closed icon is
  // ignored here and overwritten at the end.
  if (const auto known = trays->ids.find(tray_id); known != trays->ids.end() && trays->resources->find(known->second)) {
    return Error{"tray: an icon with id `" + tray_id + "` exists"};
  }
  auto icon_rid = args.optional_resource_id("icon");
  if (!icon_rid) return icon_rid.error();
  auto icon = optional_image(trays->resources, icon_rid.value());
  if (!icon) return icon.error();
  auto menu_rid = args.optional_resource_id("menu");
  if (!menu_rid) return menu_rid.error();
  auto menu = optional_menu(trays->resources, menu_rid.value());
  if (!menu) return menu.error();
  auto tooltip = text_args.optional_text("tooltip");
  if (!tooltip) return tooltip.error();
  auto title = text_args.optional_text("title");
  if (!title) return title.error();
  auto on_left = args.optional_flag("showMenuOnLeftClick");
  if (!on_left) return on_left.error();
  auto as_template = args.optional_flag("iconAsTemplate");
  if (!as_template) return as_template.error();
  auto temp_dir = text_args.optional_text("tempDirPath");
  if (!temp_dir) return temp_dir.error();

  auto tray = std::make_shared<TrayIcon>();
  tray->menu = menu.value();
  tray->show_menu_on_left_click = on_left.value().value_or(true);
  tray->icon_as_template = as_template.value().value_or(false);
  tray->temp_dir_path = temp_dir.value().value_or("");
  TrayLook look{tray_id, title.value().value_or(""), tooltip.value().value_or(""), true,
                icon.value() ? pixmap_of(*icon.value()) : TrayPixmap{}};
  // The item lives inside the icon, so the handler never outlives it.
  TrayIcon* raw = tray.get();
  // The handler holds a plain pointer on purpose: a shared one would make the icon own itself
  // through its item and handler, and it would never be destroyed.
  auto item = StatusNotifierItem::create(std::move(look), [raw](bool menu_requested) { raw->clicked(menu_requested); });
  if (!item) return item.error();
  tray->item = std::move(item).value();
  // Reached only once the desktop has accepted the icon, so a failed creation leaves no id behind.
  // The table now holds the share that keeps the icon alive.
  const ResourceId rid = trays->resources->add(tray);
  trays->ids[tray_id] = rid;
  return Json{{"rid", rid}, {"id", tray_id}};
}

// Wraps a command body that works on one existing icon. A missing or wrong `rid` is rejected
// before the body runs, and the local share keeps the icon alive until the answer is given. The
// body returns a result instead of using the responder itself, so each call is answered once.
template <class F>
CoreCommand on_tray(SharedTrays trays, F body) {
  return [trays, body](Invocation call) {
    auto tray = tray_of(call, trays);
    if (!tray) return call.responder.reject(tray.error().message);
    answer(call, body(call, *tray.value()));
  };
}

Result<Json> done() { return Json(nullptr); }

}  // namespace

CommandTable tray_commands(SharedResources resources) {
  auto trays = std::make_shared<TrayRegistry>(TrayRegistry{std::move(resources), {}});
  CommandTable table;
  table["new"] = [trays](Invocation call) { answer(call, new_tray(call, trays)); };
  table["get_by_id"] = [trays](Invocation call) {
    auto id = Args(call.command, call.payload).text("id");
    if (!id) return call.responder.reject(id.error().message);
    const auto found = trays->ids.find(id.value());
    // Answers null for an unknown id as well as for an icon closed through the table; in the
    // second case the stale entry is dropped on the way.
    if (found == trays->ids.end() || !trays->resources->find(found->second)) {
      if (found != trays->ids.end()) trays->ids.erase(found);
      return call.responder.resolve(nullptr);
    }
    call.responder.resolve(found->second);
  };
  table["remove_by_id"] = [trays](Invocation call) {
    auto id = Args(call.command, call.payload).text("id");
    if (!id) return call.responder.reject(id.error().message);
    const auto found = trays->ids.find(id.value());
    // Closing drops the table's share, which normally takes the icon off the desktop. An unknown
    // id, or one already closed, still resolves with null, so removing twice is harmless.
    if (found != trays->ids.end()) {
      (void)trays->resources->close(found->second);
      trays->ids.erase(found);
    }
    call.responder.resolve(nullptr);
  };
  table["set_icon"] = on_tray(trays, [trays](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto rid = MoreArgs(call).optional_resource_id("icon");
    if (!rid) return rid.error();
    auto icon = optional_image(trays->resources, rid.value());
    if (!icon) return icon.error();
    // Without an `icon` the empty pixmap replaces the old picture; it does not leave it in place.
    tray.item->set_icon(icon.value() ? pixmap_of(*icon.value()) : TrayPixmap{});
    return done();
  });
  table["set_menu"] = on_tray(trays, [trays](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto rid = MoreArgs(call).optional_resource_id("menu");
    if (!rid) return rid.error();
    auto menu = optional_menu(trays->resources, rid.value());
    if (!menu) return menu.error();
    // The icon takes its own share of the menu, so the menu stays usable after its resource id is
    // closed. Without a `menu` the old one is detached and clicks do nothing.
    tray.menu = menu.value();
    return done();
  });
  table["set_tooltip"] = on_tray(trays, [](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto text = Args(call.command, call.payload).optional_text("tooltip");
    if (!text) return text.error();
    tray.item->set_tooltip(text.value().value_or(""));
    return done();
  });
  table["set_title"] = on_tray(trays, [](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto text = Args(call.command, call.payload).optional_text("title");
    if (!text) return text.error();
    tray.item->set_title(text.value().value_or(""));
    return done();
  });
  table["set_visible"] = on_tray(trays, [](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto visible = MoreArgs(call).flag("visible");
    if (!visible) return visible.error();
    tray.item->set_visible(visible.value());
    return done();
  });
  table["is_visible"] = on_tray(trays, [](const Invocation&, TrayIcon& tray) -> Result<Json> {
    // Answers the last value set, which starts as true, and does not ask the desktop whether it
    // really shows the icon.
    return Json(tray.item->look().visible);
  });
  // Kept for pages that set them; this desktop draws the icon as given and
  // needs no folder for icon files (the pixels go over the bus).
  table["set_temp_dir_path"] = on_tray(trays, [](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto path = Args(call.command, call.payload).optional_text("path");
    if (!path) return path.error();
    tray.temp_dir_path = path.value().value_or("");
    return done();
  });
  table["set_icon_as_template"] = on_tray(trays, [](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto flag = MoreArgs(call).flag("asTemplate");
    if (!flag) return flag.error();
    tray.icon_as_template = flag.value();
    return done();
  });
  // Takes effect at the next click, since clicked() reads the flag each time; nothing is sent over
  // the bus.
  table["set_show_menu_on_left_click"] = on_tray(trays, [](const Invocation& call, TrayIcon& tray) -> Result<Json> {
    auto flag = MoreArgs(call).flag("onLeft");
    if (!flag) return flag.error();
    tray.show_menu_on_left_click = flag.value();
    return done();
  });
  return table;
}

}  // namespace host::plugins
