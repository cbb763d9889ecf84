#include "menu_model.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>

#include "host/app.h"
#include "host/gobject.h"
#include "host/window.h"
#include "image.h"

namespace host::plugins {
namespace {

struct PredefinedItem {
  std::string_view name;
  std::string_view text;
  const char* editing_command;  // null for the window and application items
};

constexpr PredefinedItem kPredefinedItems[] = {
    {"Separator", "", nullptr},
    {"Undo", "Undo", WEBKIT_EDITING_COMMAND_UNDO},
    {"Redo", "Redo", WEBKIT_EDITING_COMMAND_REDO},
    {"Cut", "Cut", WEBKIT_EDITING_COMMAND_CUT},
    {"Copy", "Copy", WEBKIT_EDITING_COMMAND_COPY},
    {"Paste", "Paste", WEBKIT_EDITING_COMMAND_PASTE},
    {"SelectAll", "Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {"CloseWindow", "Close Window", nullptr},
    {"Quit", "Quit", nullptr},
};

const PredefinedItem* predefined_item(std::string_view name) {
  for (const auto& item : kPredefinedItems) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

std::string next_menu_id() {
  static std::atomic<unsigned> counter{0};
  return "menu-item-" + std::to_string(++counter);
}

// The window the user works in: the focused one, else any.
Window* active_window(App* app) {
  if (!app) return nullptr;
  Window* any = nullptr;
  for (const std::string& label : app->window_labels()) {
    Window* window = app->window(label);
    if (!window || !window->gtk_window()) continue;
    if (gtk_window_is_active(GTK_WINDOW(window->gtk_window()))) return window;
    if (!any) any = window;
  }
  return any;
}

GdkModifierType with(GdkModifierType mods, GdkModifierType more) {
  return static_cast<GdkModifierType>(static_cast<unsigned>(mods) | static_cast<unsigned>(more));
}

}  // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  if (name == "Menu") return MenuKind::Menu;
  if (name == "Submenu") return MenuKind::Submenu;
  if (name == "MenuItem") return MenuKind::Normal;
  if (name == "Check") return MenuKind::Check;
  if (name == "Icon") return MenuKind::Icon;
  if (name == "Predefined") return MenuKind::Predefined;
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  switch (kind) {
    case MenuKind::Menu: return "Menu";
    case MenuKind::Submenu: return "Submenu";
    case MenuKind::Normal: return "MenuItem";
    case MenuKind::Check: return "Check";
    case MenuKind::Icon: return "Icon";
    case MenuKind::Predefined: return "Predefined";
  }
  return "MenuItem";
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  const Error invalid{"menu: invalid accelerator `" + std::string(text) + "`"};
  Accelerator accelerator;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start + 1);
    const bool last = plus == std::string_view::npos;
    const std::string part(text.substr(start, last ? std::string_view::npos : plus - start));
    start = last ? text.size() : plus + 1;
    if (part.empty()) return invalid;
    const GCharPtr lowered(g_ascii_strdown(part.c_str(), -1));
    const std::string_view name(lowered.get());
    if (!last) {
      if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol" ||
          name == "cmdorcontrol" || name == "commandorctrl") {
        accelerator.modifiers = with(accelerator.modifiers, GDK_CONTROL_MASK);
      } else if (name == "shift") {
        accelerator.modifiers = with(accelerator.modifiers, GDK_SHIFT_MASK);
      } else if (name == "alt" || name == "option") {
        accelerator.modifiers = with(accelerator.modifiers, GDK_MOD1_MASK);
      } else if (name == "super" || name == "meta" || name == "cmd" || name == "command") {
        accelerator.modifiers = with(accelerator.modifiers, GDK_SUPER_MASK);
      } else {
        return invalid;
      }
      continue;
    }
    if (part.size() == 1) {
      accelerator.key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(part[0])));
    } else if (name == "enter") {
      accelerator.key = GDK_KEY_Return;
    } else if (name == "esc") {
      accelerator.key = GDK_KEY_Escape;
    } else {
      accelerator.key = gdk_keyval_from_name(part.c_str());
      if (accelerator.key == GDK_KEY_VoidSymbol || accelerator.key == 0) accelerator.key = gdk_keyval_from_name(name.data());
    }
    if (accelerator.key == GDK_KEY_VoidSymbol || accelerator.key == 0) return invalid;
    return accelerator;
  }
}

Result<std::shared_ptr<MenuEntry>> MenuEntry::create(MenuKind kind, MenuEntryOptions options, App* app) {
  if (kind == MenuKind::Predefined) {
    const PredefinedItem* item = predefined_item(options.predefined);
    if (!item) return Error{"menu: unknown predefined item `" + options.predefined + "`"};
    if (options.text.empty()) options.text = std::string(item->text);
  }
  std::optional<Accelerator> accelerator;
  if (options.accelerator) {
    auto parsed = parse_accelerator(*options.accelerator);
    if (!parsed) return parsed.error();
    accelerator = parsed.value();
  }
  std::string id = options.id.empty() ? next_menu_id() : options.id;
  std::shared_ptr<MenuEntry> entry(new MenuEntry(kind, std::move(id), app));
  entry->build(options);
  if (accelerator && entry->label_ && GTK_IS_ACCEL_LABEL(entry->label_)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(entry->label_), accelerator->key, accelerator->modifiers);
  }
  return entry;
}

void MenuEntry::build(const MenuEntryOptions& options) {
  predefined_ = options.predefined;
  text_ = options.text;
  if (kind_ == MenuKind::Menu) {
    widget_ = gtk_menu_new();
    menu_ = GTK_MENU(widget_);
    g_object_ref_sink(widget_);
    return;
  }
  if (kind_ == MenuKind::Predefined && predefined_ == "Separator") {
    widget_ = gtk_separator_menu_item_new();
    g_object_ref_sink(widget_);
    return;
  }
  widget_ = kind_ == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  g_object_ref_sink(widget_);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* image = gtk_image_new();
  GtkWidget* label = gtk_accel_label_new(text_.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget_);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget_), box);
  gtk_widget_show_all(box);
  gtk_widget_set_no_show_all(image, TRUE);
  gtk_widget_hide(image);
  label_ = GTK_LABEL(label);
  image_ = GTK_IMAGE(image);
  if (options.icon) (void)set_icon(options.icon);
  if (kind_ == MenuKind::Check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_), options.checked);
  gtk_widget_set_sensitive(widget_, options.enabled);
  if (kind_ == MenuKind::Submenu) {
    menu_ = GTK_MENU(gtk_menu_new());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), GTK_WIDGET(menu_));
  } else {
    g_signal_connect_swapped(widget_, "activate", G_CALLBACK(+[](MenuEntry* self) { self->on_activate(); }), this);
  }
  gtk_widget_show(widget_);
}

MenuEntry::~MenuEntry() {
  if (menu_) {
    for (const auto& child : children_) {
      child->parent_ = nullptr;
      gtk_container_remove(GTK_CONTAINER(menu_), child->widget_);
    }
  }
  g_signal_handlers_disconnect_by_data(widget_, this);
  gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

void MenuEntry::on_activate() {
  if (quiet_) return;
  if (kind_ == MenuKind::Predefined) {
    Window* window = active_window(app_);
    const PredefinedItem* item = predefined_item(predefined_);
    if (!item) return;
    if (item->editing_command && window && window->webview()) {
      webkit_web_view_execute_editing_command(window->webview(), item->editing_command);
    } else if (item->name == "CloseWindow" && window) {
      gtk_window_close(GTK_WINDOW(window->gtk_window()));
    } else if (item->name == "Quit" && app_) {
      app_->request_exit(0);
    }
    return;
  }
  if (app_) app_->emit("menu-event", Json{{"id", id_}});
}

bool MenuEntry::contains(const MenuEntry* entry) const {
  for (const MenuEntry* at = this; at; at = at->parent_) {
    if (at == entry) return true;
  }
  return false;
}

Status MenuEntry::insert(std::size_t position, std::shared_ptr<MenuEntry> child) {
  if (!menu_) return Error{"menu: only a menu or submenu holds items"};
  if (child->kind_ == MenuKind::Menu) return Error{"menu: a menu cannot be an item; use a submenu"};
  if (child->parent_ || gtk_widget_get_parent(child->widget_)) return Error{"menu: the item is already in a menu"};
  if (contains(child.get())) return Error{"menu: a submenu cannot hold itself"};
  position = std::min(position, children_.size());
  gtk_menu_shell_insert(GTK_MENU_SHELL(menu_), child->widget_, static_cast<gint>(position));
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
  return success();
}

Status MenuEntry::remove(const MenuEntry* child) {
  const auto found = std::find_if(children_.begin(), children_.end(),
                                  [&](const std::shared_ptr<MenuEntry>& held) { return held.get() == child; });
  if (found == children_.end()) return Error{"menu: the item is not in this menu"};
  (void)remove_at(static_cast<std::size_t>(found - children_.begin()));
  return success();
}

std::shared_ptr<MenuEntry> MenuEntry::remove_at(std::size_t position) {
  if (!menu_ || position >= children_.size()) return nullptr;
  std::shared_ptr<MenuEntry> child = children_[position];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
  gtk_container_remove(GTK_CONTAINER(menu_), child->widget_);
  child->parent_ = nullptr;
  return child;
}

std::shared_ptr<MenuEntry> MenuEntry::find(std::string_view id) const {
  for (const auto& child : children_) {
    if (child->id_ == id) return child;
    if (auto found = child->find(id)) return found;
  }
  return nullptr;
}

void MenuEntry::set_text(std::string text) {
  text_ = std::move(text);
  if (label_) gtk_label_set_text(label_, text_.c_str());
}

bool MenuEntry::enabled() const { return gtk_widget_get_sensitive(widget_) != FALSE; }

void MenuEntry::set_enabled(bool enabled) { gtk_widget_set_sensitive(widget_, enabled); }

Result<bool> MenuEntry::checked() const {
  if (kind_ != MenuKind::Check) return Error{"menu: the item is not a check item"};
  return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget_)) != FALSE;
}

Status MenuEntry::set_checked(bool checked) {
  if (kind_ != MenuKind::Check) return Error{"menu: the item is not a check item"};
  quiet_ = true;  // GTK activates the item when its state changes
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_), checked);
  quiet_ = false;
  return success();
}

Status MenuEntry::set_accelerator(std::optional<std::string> accelerator) {
  if (!label_ || !GTK_IS_ACCEL_LABEL(label_)) return Error{"menu: the item has no accelerator"};
  Accelerator parsed;
  if (accelerator) {
    auto result = parse_accelerator(*accelerator);
    if (!result) return result.error();
    parsed = result.value();
  }
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label_), parsed.key, parsed.modifiers);
  return success();
}

Status MenuEntry::set_icon(const std::shared_ptr<Image>& icon) {
  if (!image_) return Error{"menu: the item has no icon"};
  if (!icon) {
    gtk_image_clear(image_);
    gtk_widget_hide(GTK_WIDGET(image_));
    return success();
  }
  GRef<GdkPixbuf> pixbuf = icon->to_pixbuf();
  int width = 0;
  int height = 0;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height);
  GRef<GdkPixbuf> scaled = GRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height,
                                                                          GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(image_, scaled ? scaled.get() : pixbuf.get());
  gtk_widget_show(GTK_WIDGET(image_));
  return success();
}

Json describe_entry(ResourceTable& resources, const std::shared_ptr<MenuEntry>& entry) {
  ResourceId rid = resources.id_of(entry.get());
  if (rid == 0) rid = resources.add(entry);
  return Json{{"rid", rid}, {"id", entry->id()}, {"kind", menu_kind_name(entry->menu_kind())}};
}

}  // namespace host::plugins
