// Menus and menu items as resources: GTK menu widgets with the ids and
// settings pages gave them.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/json.h"
#include "host/plugins/resource_table.h"
#include "host/result.h"

namespace host {
class App;
}

namespace host::plugins {

class Image;

enum class MenuKind { Menu, Submenu, Normal, Check, Icon, Predefined };

std::optional<MenuKind> menu_kind_from_name(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);

// A GTK accelerator from "CmdOrCtrl+Shift+Q" and the like.
struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
};
Result<Accelerator> parse_accelerator(std::string_view text);

struct MenuEntryOptions {
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::shared_ptr<Image> icon;
  std::string predefined;  // for MenuKind::Predefined: "Separator", "Copy" ...
};

class MenuEntry final : public Resource {
 public:
  // Activations are announced to pages through `app` (may be null).
  static Result<std::shared_ptr<MenuEntry>> create(MenuKind kind, MenuEntryOptions options, App* app);
  ~MenuEntry() override;
  MenuEntry(const MenuEntry&) = delete;
  MenuEntry& operator=(const MenuEntry&) = delete;

  std::string_view kind() const override { return is_container() ? "a menu" : "a menu item"; }
  MenuKind menu_kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool is_container() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
  GtkMenu* gtk_menu() const { return menu_; }

  const std::vector<std::shared_ptr<MenuEntry>>& children() const { return children_; }
  // Inserts at `position` (clamped to the end).
  Status insert(std::size_t position, std::shared_ptr<MenuEntry> child);
  Status remove(const MenuEntry* child);
  std::shared_ptr<MenuEntry> remove_at(std::size_t position);
  // Depth first through submenus.
  std::shared_ptr<MenuEntry> find(std::string_view id) const;

  std::string text() const { return text_; }
  void set_text(std::string text);
  bool enabled() const;
  void set_enabled(bool enabled);
  Result<bool> checked() const;
  Status set_checked(bool checked);
  Status set_accelerator(std::optional<std::string> accelerator);
  Status set_icon(const std::shared_ptr<Image>& icon);

 private:
  MenuEntry(MenuKind kind, std::string id, App* app) : kind_(kind), id_(std::move(id)), app_(app) {}
  void build(const MenuEntryOptions& options);
  void on_activate();
  bool contains(const MenuEntry* entry) const;

  MenuKind kind_;
  std::string id_;
  std::string text_;
  App* app_;
  std::string predefined_;
  GtkWidget* widget_ = nullptr;  // our own reference: the item, or the menu of a Menu
  GtkMenu* menu_ = nullptr;      // the menu holding the children of a Menu or Submenu
  GtkLabel* label_ = nullptr;
  GtkImage* image_ = nullptr;
  MenuEntry* parent_ = nullptr;
  bool quiet_ = false;  // set while the checked state changes from a command
  std::vector<std::shared_ptr<MenuEntry>> children_;
};

// {rid, id, kind}; keeps the entry in the table again if it was closed.
Json describe_entry(ResourceTable& resources, const std::shared_ptr<MenuEntry>& entry);

}  // namespace host::plugins
