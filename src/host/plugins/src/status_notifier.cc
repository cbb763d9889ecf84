/*
 * Puts a tray icon on the desktop by serving an object on a private session bus connection and
 * telling the desktop's watcher about it. create() opens the connection, checks for a watcher and
 * then exports, names and registers the item, in that order. From then on the desktop reads the
 * icon's look through on_get_property and reports clicks through on_method, which passes them to
 * the click handler. The setters change the stored look first and then emit a signal, so that a
 * host reading the property again sees the new value. Destroying the item closes the connection,
 * which ends the icon.
 */
#include "status_notifier.h"

#include <unistd.h>

#include <atomic>

namespace host::plugins {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// call() blocks its thread for up to this long. Creating an icon makes three such calls
// (NameHasOwner, RequestName and RegisterStatusNotifierItem), so an unresponsive bus can hold the
// caller for about six seconds in them.
constexpr int kBusTimeoutMs = 2000;

// GDBus checks requests against this description before the callbacks see them. A property listed
// here needs a branch in property() that returns exactly the declared type, and a new signal has
// to be declared here as well as emitted.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
// For variants that are owned outright, such as call replies. Freshly built ones are floating and
// are taken over by the GLib call they are passed to, so they must not be wrapped in this.
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

GDBusInterfaceInfo* item_interface() {
  // Parsed once and kept for the life of the process.
  static const std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
      g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  // The result points into the static node and must not be freed by the caller. It is null when
  // the XML does not parse, which export_on_bus turns into an error.
  return node ? g_dbus_node_info_lookup_interface(node.get(), kItemInterface) : nullptr;
}

std::string error_text(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

// A method call on the bus, waiting at most kBusTimeoutMs.
Result<VariantPtr> call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                        const char* method, GVariant* parameters, const char* reply_type) {
  GError* raw_error = nullptr;
  // The call consumes `parameters` if it is floating, so callers pass a fresh g_variant_new() and
  // forget it. A reply of another type than `reply_type` comes back as an error, which lets
  // callers unpack the reply without checking it; a null `reply_type` accepts any reply.
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!reply) return Error{error_text(error)};
  return VariantPtr(reply);
}

// A failed or timed out call counts as no watcher, so create() answers kNoTrayHost in that case
// too.
bool has_watcher(GDBusConnection* bus) {
  auto reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                    g_variant_new("(s)", kWatcherName), "(b)");
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.value().get(), "(b)", &owned);
  return owned != FALSE;
}

// Builds the list of icon sizes that the protocol expects, here with one entry or none. A default
// TrayPixmap gives an empty but correctly typed array, which is how "no icon" is sent. The pixel
// bytes are copied into the variant, so `icon` may change afterwards. The result is floating.
GVariant* pixmaps(const TrayPixmap& icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (icon.width > 0 && icon.height > 0 && !icon.argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

// Moves alpha from the end of each pixel to its front: the RGBA bytes 10, 20, 30, 255 become 255,
// 10, 20, 30. Working on bytes rather than 32-bit words keeps the result the same on any byte
// order. The output is as long as the input, and an incomplete last pixel stays zero. Width and
// height are passed through without being compared to the data.
TrayPixmap tray_pixmap(int width, int height, const std::vector<std::uint8_t>& rgba) {
  TrayPixmap pixmap{width, height, std::vector<std::uint8_t>(rgba.size())};
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    pixmap.argb[i] = rgba[i + 3];
    pixmap.argb[i + 1] = rgba[i];
    pixmap.argb[i + 2] = rgba[i + 1];
    pixmap.argb[i + 3] = rgba[i + 2];
  }
  return pixmap;
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(TrayLook look, ClickHandler on_click) {
  // A connection of the icon's own, so each icon has its own bus name with
  // the object at the standard path.
  GError* raw_error = nullptr;
  const GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr address_error(raw_error);
  if (!address) return Error{std::string(kNoTrayHost)};
  // GLib wants the error pointer to be null on entry; address_error already owns whatever the
  // first call left there.
  raw_error = nullptr;
  GRef<GDBusConnection> bus = GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus) return Error{std::string(kNoTrayHost)};
  // Losing the session bus must not end the whole process.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  // From here on an early return destroys the item, and its destructor undoes whatever part of the
  // export had been done.
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(bus), std::move(look), std::move(on_click)));
  if (!has_watcher(item->bus_.get())) return Error{std::string(kNoTrayHost)};
  const Status exported = item->export_on_bus();
  if (!exported) return exported.error();
  return item;
}

// The order matters: the object has to exist before the name is announced, because the watcher or
// a host may read its properties as soon as it hears of it. The name must be owned before it is
// registered, since the watcher is given only that name.
Status StatusNotifierItem::export_on_bus() {
  static std::atomic<unsigned> counter{0};
  static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  GDBusInterfaceInfo* interface = item_interface();
  if (!interface) return Error{"tray: cannot describe the tray icon"};
  GError* raw_error = nullptr;
  // `this` is the user data of both callbacks, so the item must keep its address until the object
  // is unregistered. Holding it in a unique_ptr and forbidding copies ensures that.
  registration_ = g_dbus_connection_register_object(bus_.get(), kItemPath, interface, &vtable, this, nullptr,
                                                    &raw_error);
  GErrorPtr error(raw_error);
  if (registration_ == 0) return Error{"tray: cannot export the tray icon: " + error_text(error)};

  // The counter keeps several icons of one process apart: process 4242 asks for
  // org.kde.StatusNotifierItem-4242-1, then for one ending in -4242-2.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  constexpr guint32 kDoNotQueue = 4;
  auto owned = call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName", g_variant_new("(su)", bus_name_.c_str(), kDoNotQueue), "(u)");
  if (!owned) return Error{"tray: cannot own the bus name " + bus_name_ + ": " + owned.error().message};
  guint32 answer = 0;
  g_variant_get(owned.value().get(), "(u)", &answer);
  // The bus replies 1 when the connection has become the primary owner. Since queueing is refused,
  // any other reply means the name is not ours.
  if (answer != 1) return Error{"tray: the bus name " + bus_name_ + " is taken"};

  auto registered = call(bus_.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr);
  if (!registered) return Error{"tray: the StatusNotifier host refused the icon: " + registered.error().message};
  return success();
}

StatusNotifierItem::~StatusNotifierItem() {
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
  // Closing the connection gives up the bus name, and the watcher drops the
  // icon.
  g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

// Builds a fresh floating value for each read, from the current look. Null means an unknown name,
// and on_get_property must then set an error, as GDBus requires when a getter returns null.
GVariant* StatusNotifierItem::property(const char* name) const {
  const std::string_view which(name);
  if (which == "Category") return g_variant_new_string("ApplicationStatus");
  if (which == "Id") return g_variant_new_string(look_.id.c_str());
  if (which == "Title") return g_variant_new_string(look_.title.c_str());
  if (which == "Status") return g_variant_new_string(look_.visible ? "Active" : "Passive");
  if (which == "IconName") return g_variant_new_string("");
  if (which == "IconPixmap") return pixmaps(look_.icon);
  if (which == "ToolTip") {
    // The four parts are icon name, icon pixels, title and text; the tooltip goes into the title
    // part. The `@` takes the ready-made pixel array as it is.
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(TrayPixmap{}), look_.tooltip.c_str(), "");
  }
  if (which == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  return nullptr;
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* name, GError** error, gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void StatusNotifierItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                   GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string_view name(method);
  // Replying first means the desktop does not wait while the handler opens a menu. Every declared
  // method gets this empty reply, but only Activate and ContextMenu have an effect;
  // SecondaryActivate and Scroll are accepted and ignored.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (!item->on_click_) return;
  if (name == "Activate") item->on_click_(false);
  if (name == "ContextMenu") item->on_click_(true);
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  // The null destination broadcasts the signal, so this class need not know which hosts are
  // listening.
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, signal, parameters, nullptr);
}

void StatusNotifierItem::set_title(std::string title) {
  look_.title = std::move(title);
  emit("NewTitle", nullptr);
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
  look_.tooltip = std::move(tooltip);
  emit("NewToolTip", nullptr);
}

void StatusNotifierItem::set_visible(bool visible) {
  look_.visible = visible;
  // Unlike the other change signals this one carries the new value. Its strings must match those
  // that property() gives for Status.
  emit("NewStatus", g_variant_new("(s)", visible ? "Active" : "Passive"));
}

void StatusNotifierItem::set_icon(TrayPixmap icon) {
  look_.icon = std::move(icon);
  emit("NewIcon", nullptr);
}

}  // namespace host::plugins
