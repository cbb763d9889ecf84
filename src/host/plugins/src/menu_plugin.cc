/*
 * Turns page commands about menus into calls on MenuEntry objects held in a shared resource table,
 * and passes each outcome to the call's responder. A typical handler first resolves the rids in
 * the payload to entries, then reads its remaining arguments, and changes an entry or a widget
 * only after those have been accepted. The helpers read arguments, build entries or show a popup,
 * while menu_commands at the end binds them to command names. Commands that create or list entries
 * answer with rids, which pages send back in later calls to name the same entry.
 */
#include <gtk/gtk.h>

#include <limits>

#include "arg_helpers.h"
#include "host/app.h"
#include "host/args.h"
#include "host/window.h"
#include "image.h"
#include "menu_model.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

using EntryPtr = std::shared_ptr<MenuEntry>;

// The key is a parameter because `remove` names two entries in one payload: the menu under "rid"
// and the child under "item". The returned shared pointer keeps the entry alive while the handler
// works on it, whatever happens to its rid meanwhile.
Result<EntryPtr> entry_of(const Invocation& call, const SharedResources& resources, std::string_view key = "rid") {
  auto rid = MoreArgs(call).resource_id(key);
  if (!rid) return rid.error();
  return resources->get<MenuEntry>(rid.value(), "a menu or menu item");
}

// Menus and menu items share one resource type, so the typed lookup alone would accept a Check or
// Separator entry here. The extra test keeps child operations away from entries that hold no
// children.
Result<EntryPtr> container_of(const Invocation& call, const SharedResources& resources) {
  auto entry = entry_of(call, resources);
  if (!entry) return entry;
  if (!entry.value()->is_container()) return Error{"menu: the resource is not a menu or submenu"};
  return entry;
}

// Resolves the whole list before the caller inserts anything, so one bad rid fails the command
// while the target menu is still unchanged. The order of the rids is kept, and a repeated rid
// yields the same entry twice.
Result<std::vector<EntryPtr>> entries_of(const SharedResources& resources, const std::vector<std::uint32_t>& rids) {
  std::vector<EntryPtr> entries;
  for (std::uint32_t rid : rids) {
    auto entry = resources->get<MenuEntry>(rid, "a menu item");
    if (!entry) return entry.error();
    entries.push_back(std::move(entry).value());
  }
  return entries;
}

// A missing key, a null and an empty string all come back as "", so callers treat empty as "not
// given". A value of another type is an error rather than being converted.
Result<std::string> optional_text_in(const Json& options, std::string_view key, const MoreArgs& args) {
  const auto found = options.find(key);
  if (found == options.end() || found->is_null()) return std::string();
  if (!found->is_string()) return args.invalid(key, type_mismatch(*found, "a string"));
  return found->get<std::string>();
}

// Keeps "not given" apart from false, since the defaults differ: in entry_options a missing
// "enabled" becomes true and a missing "checked" becomes false.
Result<std::optional<bool>> optional_flag_in(const Json& options, std::string_view key, const MoreArgs& args) {
  const auto found = options.find(key);
  if (found == options.end() || found->is_null()) return std::optional<bool>{};
  if (!found->is_boolean()) return args.invalid(key, type_mismatch(*found, "a boolean"));
  return std::optional<bool>(found->get<bool>());
}

Result<std::optional<std::uint32_t>> optional_rid_in(const Json& options, std::string_view key,
                                                     const MoreArgs& args) {
  const auto found = options.find(key);
  if (found == options.end() || found->is_null()) return std::optional<std::uint32_t>{};
  // The upper bound is checked on the wider number first, so the cast to 32 bits below cannot wrap
  // a large value round to some other resource's rid.
  auto number = whole_number(*found, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return args.invalid(key, number.error().message);
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(number.value()));
}

// Reads the settings that all kinds share and stops at the first invalid one. It does not check
// whether a setting suits the kind, so for example "checked" is read for a Normal entry too.
Result<MenuEntryOptions> entry_options(const Json& options, const MoreArgs& args, const SharedResources& resources) {
  MenuEntryOptions out;
  // The page's key for the predefined name is "item", not "predefined". Each pair couples a key
  // with the field it fills, so a further text setting needs just one more pair.
  for (auto [key, field] : {std::pair{"id", &out.id}, std::pair{"text", &out.text}, std::pair{"item", &out.predefined}}) {
    auto text = optional_text_in(options, key, args);
    if (!text) return text.error();
    *field = std::move(text).value();
  }
  auto enabled = optional_flag_in(options, "enabled", args);
  if (!enabled) return enabled.error();
  out.enabled = enabled.value().value_or(true);
  auto checked = optional_flag_in(options, "checked", args);
  if (!checked) return checked.error();
  out.checked = checked.value().value_or(false);
  auto accelerator = optional_text_in(options, "accelerator", args);
  if (!accelerator) return accelerator.error();
  // Only a non-empty text sets the optional, so a page that sends "" gets an entry without an
  // accelerator instead of a parse of empty text.
  if (!accelerator.value().empty()) out.accelerator = accelerator.value();
  auto icon = optional_rid_in(options, "icon", args);
  if (!icon) return icon.error();
  if (icon.value()) {
    auto image = resources->get<Image>(*icon.value(), "an image");
    if (!image) return image.error();
    out.icon = image.value();
  }
  return out;
}

// Checks the kind, the settings and the child rids before it creates the entry, and adds the entry
// to the table last. A failure at any step therefore returns without handing out a rid for a
// half-filled menu.
Result<Json> new_entry(const Invocation& call, const SharedResources& resources) {
  const MoreArgs args(call);
  auto kind_name = Args(call.command, call.payload).text("kind");
  if (!kind_name) return kind_name.error();
  const auto kind = menu_kind_from_name(kind_name.value());
  if (!kind) return Error{"menu: unknown kind `" + kind_name.value() + "`"};
  auto options_value = args.optional_value("options");
  if (!options_value) return options_value.error();
  const Json options = options_value.value() ? *options_value.value() : Json::object();
  if (!options.is_object()) return args.invalid("options", type_mismatch(options, "a map"));
  auto settings = entry_options(options, args, resources);
  if (!settings) return settings.error();
  std::vector<EntryPtr> items;
  // The presence of a list is what counts, not its length: an empty "items" array on a Check entry
  // is refused, while a null is treated as if the key were absent.
  if (const auto found = options.find("items"); found != options.end() && !found->is_null()) {
    if (*kind != MenuKind::Menu && *kind != MenuKind::Submenu) return Error{"menu: only a menu or submenu holds items"};
    // The list sits inside "options", but the argument reader looks keys up in a payload, so the
    // list is wrapped in a small payload of its own. It is a named local so that it outlives the
    // reader built on it.
    const Payload nested = Json{{"items", *found}};
    auto rids = MoreArgs(call.command, nested).resource_id_list("items");
    if (!rids) return rids.error();
    auto entries = entries_of(resources, rids.value());
    if (!entries) return entries.error();
    items = std::move(entries).value();
  }
  auto entry = MenuEntry::create(*kind, std::move(settings).value(), call.window.app);
  if (!entry) return entry.error();
  for (auto& item : items) {
    // Inserting at the current child count appends, so the children end up in the order the page
    // listed them.
    const Status added = entry.value()->insert(entry.value()->children().size(), item);
    if (!added) return added.error();
  }
  const ResourceId rid = resources->add(entry.value());
  return Json{{"rid", rid}, {"id", entry.value()->id()}};
}

Result<EntryPtr> make(MenuKind kind, MenuEntryOptions options, App* app) {
  return MenuEntry::create(kind, std::move(options), app);
}

// Builds a submenu from predefined names alone; the items get no text or id here, so what they
// show is left to MenuEntry. The first item that cannot be made or inserted ends the build, and
// its error is returned in place of the submenu.
Result<EntryPtr> submenu_of(std::string text, std::initializer_list<std::string_view> items, App* app) {
  MenuEntryOptions options;
  options.text = std::move(text);
  auto submenu = make(MenuKind::Submenu, options, app);
  if (!submenu) return submenu;
  for (std::string_view name : items) {
    MenuEntryOptions item;
    item.predefined = std::string(name);
    auto entry = make(MenuKind::Predefined, item, app);
    if (!entry) return entry;
    const Status added = submenu.value()->insert(submenu.value()->children().size(), entry.value());
    if (!added) return added.error();
  }
  return submenu;
}

// Builds a root menu with a File and an Edit submenu. Both are complete before they are inserted,
// and only the root is added to the table here. The submenus get their rids when a page lists
// them, through describe_entry.
Result<Json> create_default(const Invocation& call, const SharedResources& resources) {
  App* app = call.window.app;
  auto menu = make(MenuKind::Menu, {}, app);
  if (!menu) return menu.error();
  auto file = submenu_of("File", {"CloseWindow", "Quit"}, app);
  if (!file) return file.error();
  auto edit = submenu_of("Edit", {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "SelectAll"}, app);
  if (!edit) return edit.error();
  // The loop runs over pointers because the two submenus live inside separate Result objects.
  for (auto* submenu : {&file.value(), &edit.value()}) {
    const Status added = menu.value()->insert(menu.value()->children().size(), *submenu);
    if (!added) return added.error();
  }
  const ResourceId rid = resources->add(menu.value());
  return Json{{"rid", rid}, {"id", menu.value()->id()}};
}

// Where add_items starts: before the first child, after the last, or at the "position" argument,
// which is read for At alone.
enum class Place { Front, Back, At };

Result<Json> add_items(const Invocation& call, const SharedResources& resources, Place place) {
  const MoreArgs args(call);
  auto menu = container_of(call, resources);
  if (!menu) return menu.error();
  auto rids = args.resource_id_list("items");
  if (!rids) return rids.error();
  auto items = entries_of(resources, rids.value());
  if (!items) return items.error();
  std::size_t position = place == Place::Front ? 0 : menu.value()->children().size();
  if (place == Place::At) {
    auto at = args.unsigned_number("position");
    if (!at) return at.error();
    // Clamped while still 64 bits wide, then narrowed. With three children, a position of 9
    // becomes 3 and the items are appended.
    position = static_cast<std::size_t>(std::min<std::uint64_t>(at.value(), menu.value()->children().size()));
  }
  for (auto& item : items.value()) {
    // The position moves on with each item so that the given order survives. Prepending X and Y to
    // a menu holding A gives X, Y, A; a fixed position 0 would give Y, X, A.
    const Status added = menu.value()->insert(position++, item);
    if (!added) return added.error();
  }
  return Json(nullptr);
}

// Shows a Menu at a given point or, without one, at the pointer. A Submenu is refused even though
// it holds children too. The command is answered once the popup has been requested, not when the
// user picks an item.
Result<Json> popup(const Invocation& call, const SharedResources& resources) {
  auto menu = container_of(call, resources);
  if (!menu) return menu.error();
  if (menu.value()->menu_kind() != MenuKind::Menu) return Error{"menu: only a menu can pop up"};
  auto window = target_window(call);
  if (!window) return window.error();
  GtkWidget* toplevel = window.value()->gtk_window();
  GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
  // A GTK widget has no GdkWindow until it is realized, and the popup needs one as the origin of
  // its rectangle.
  if (!gdk_window) return Error{"menu: the window is not shown"};
  const MoreArgs args(call);
  auto at = args.optional_value("at");
  if (!at) return at.error();
  GdkRectangle rect{0, 0, 1, 1};
  if (at.value()) {
    const Json& point = *at.value();
    // The presence tests must come first: on a const Json object, operator[] with a missing key is
    // undefined behaviour.
    if (!point.is_object() || !point.contains("x") || !point.contains("y") || !point["x"].is_number() ||
        !point["y"].is_number()) {
      return args.invalid("at", type_mismatch(point, "a point {x, y}"));
    }
    // Pages give the point in physical pixels, while GDK wants logical ones. At scale 2, {300,
    // 101} becomes (150, 50), the fraction being cut off.
    const double scale = gtk_widget_get_scale_factor(toplevel);
    rect.x = static_cast<int>(point["x"].get<double>() / scale);
    rect.y = static_cast<int>(point["y"].get<double>() / scale);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(toplevel));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // GDK reports this position in logical pixels relative to the window, so it needs no scaling.
    // Without a pointer device the rectangle stays at the window's top left corner.
    if (pointer) gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
  }
  GtkMenu* gtk_menu = menu.value()->gtk_menu();
  // A GtkMenu can be attached to one widget at a time, so a menu last shown on another window is
  // detached before it is attached here. Showing it again on the same window skips both steps.
  if (gtk_menu_get_attach_widget(gtk_menu) != toplevel) {
    if (gtk_menu_get_attach_widget(gtk_menu)) gtk_menu_detach(gtk_menu);
    gtk_menu_attach_to_widget(gtk_menu, toplevel, nullptr);
  }
  // GTK widgets start hidden, and popping up a menu does not by itself show the items in it.
  gtk_widget_show_all(GTK_WIDGET(gtk_menu));
  // Using the north-west anchor on both sides puts the menu's top left corner at the point. No
  // trigger event is passed because the request comes from a page command, not from a GTK event
  // handler.
  gtk_menu_popup_at_rect(gtk_menu, gdk_window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  return Json(nullptr);
}

// A command on one menu entry.
template <class F>
CoreCommand on_entry(SharedResources resources, F body) {
  // The local `entry` owns a reference until the lambda returns, so the plain reference passed to
  // the body is valid for the body's run but must not be stored.
  return [resources, body](Invocation call) {
    auto entry = entry_of(call, resources);
    if (!entry) return call.responder.reject(entry.error().message);
    answer(call, body(call, *entry.value()));
  };
}

// Lets setters that return only a Status serve as a command result, with success shown to the page
// as null.
Result<Json> done(const Status& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

// Registers a refusal under a real command name, so pages get a specific reason for the failure.
CoreCommand unavailable(std::string message) {
  return [message](Invocation call) { call.responder.reject(message); };
}

}  // namespace

// Each closure holds its own copy of the `resources` handle, because the handlers run long after
// this function has returned.
CommandTable menu_commands(SharedResources resources) {
  CommandTable table;
  table["new"] = [resources](Invocation call) { answer(call, new_entry(call, resources)); };
  table["create_default"] = [resources](Invocation call) { answer(call, create_default(call, resources)); };
  table["append"] = [resources](Invocation call) { answer(call, add_items(call, resources, Place::Back)); };
  table["prepend"] = [resources](Invocation call) { answer(call, add_items(call, resources, Place::Front)); };
  table["insert"] = [resources](Invocation call) { answer(call, add_items(call, resources, Place::At)); };
  table["remove"] = [resources](Invocation call) {
    auto menu = container_of(call, resources);
    if (!menu) return call.responder.reject(menu.error().message);
    auto item = entry_of(call, resources, "item");
    if (!item) return call.responder.reject(item.error().message);
    answer(call, done(menu.value()->remove(item.value().get())));
  };
  table["remove_at"] = [resources](Invocation call) {
    auto menu = container_of(call, resources);
    if (!menu) return call.responder.reject(menu.error().message);
    auto position = MoreArgs(call).unsigned_number("position");
    if (!position) return call.responder.reject(position.error().message);
    // Where size_t has 32 bits, a plain cast would turn 4294967296 into 0 and point at the first
    // child. The clamp keeps such a position at the far end.
    const auto index = static_cast<std::size_t>(std::min<std::uint64_t>(position.value(), SIZE_MAX));
    EntryPtr removed = menu.value()->remove_at(index);
    // An empty pointer from remove_at is answered with null, not with an error. A removed entry is
    // described with a rid, so the page can still use it or insert it elsewhere.
    call.responder.resolve(removed ? describe_entry(*resources, removed) : Json(nullptr));
  };
  table["items"] = [resources](Invocation call) {
    auto menu = container_of(call, resources);
    if (!menu) return call.responder.reject(menu.error().message);
    Json items = Json::array();
    // Describing a child may put it back in the table, so this listing can hand out rids for
    // children that had none.
    for (const auto& child : menu.value()->children()) items.push_back(describe_entry(*resources, child));
    call.responder.resolve(std::move(items));
  };
  table["get"] = [resources](Invocation call) {
    auto menu = container_of(call, resources);
    if (!menu) return call.responder.reject(menu.error().message);
    auto id = Args(call.command, call.payload).text("id");
    if (!id) return call.responder.reject(id.error().message);
    // The search goes through nested submenus as well, and an unknown id resolves to null instead
    // of rejecting.
    EntryPtr found = menu.value()->find(id.value());
    call.responder.resolve(found ? describe_entry(*resources, found) : Json(nullptr));
  };
  table["popup"] = [resources](Invocation call) { answer(call, popup(call, resources)); };
  table["text"] = on_entry(resources, [](const Invocation&, MenuEntry& e) -> Result<Json> { return Json(e.text()); });
  table["set_text"] = on_entry(resources, [](const Invocation& call, MenuEntry& e) -> Result<Json> {
    auto text = Args(call.command, call.payload).text("text");
    if (!text) return text.error();
    e.set_text(std::move(text).value());
    return Json(nullptr);
  });
  table["is_enabled"] =
      on_entry(resources, [](const Invocation&, MenuEntry& e) -> Result<Json> { return Json(e.enabled()); });
  table["set_enabled"] = on_entry(resources, [](const Invocation& call, MenuEntry& e) -> Result<Json> {
    auto enabled = MoreArgs(call).flag("enabled");
    if (!enabled) return enabled.error();
    e.set_enabled(enabled.value());
    return Json(nullptr);
  });
  table["is_checked"] = on_entry(resources, [](const Invocation&, MenuEntry& e) -> Result<Json> {
    auto checked = e.checked();
    if (!checked) return checked.error();
    return Json(checked.value());
  });
  table["set_checked"] = on_entry(resources, [](const Invocation& call, MenuEntry& e) -> Result<Json> {
    auto checked = MoreArgs(call).flag("checked");
    if (!checked) return checked.error();
    return done(e.set_checked(checked.value()));
  });
  table["set_accelerator"] = on_entry(resources, [](const Invocation& call, MenuEntry& e) -> Result<Json> {
    auto accelerator = Args(call.command, call.payload).optional_text("accelerator");
    if (!accelerator) return accelerator.error();
    // A missing accelerator is passed on as an empty optional, so set_accelerator is called in
    // that case too.
    return done(e.set_accelerator(accelerator.value()));
  });
  table["set_icon"] = on_entry(resources, [resources](const Invocation& call, MenuEntry& e) -> Result<Json> {
    auto icon = MoreArgs(call).optional_resource_id("icon");
    if (!icon) return icon.error();
    // Stays null when no icon is given, and set_icon is still called with it. A rid that does not
    // name an image is an error and leaves the entry as it was.
    std::shared_ptr<Image> image;
    if (icon.value()) {
      auto found = resources->get<Image>(*icon.value(), "an image");
      if (!found) return found.error();
      image = found.value();
    }
    return done(e.set_icon(image));
  });
  table["set_as_window_menu"] = unavailable("menu: window menu bars are not offered on this desktop");
  table["set_as_app_menu"] = unavailable("menu: there is no application menu on this desktop");
  table["set_as_windows_menu"] = unavailable("menu: there is no Window menu on this desktop");
  table["set_as_help_menu"] = unavailable("menu: there is no Help menu on this desktop");
  return table;
}

}  // namespace host::plugins
