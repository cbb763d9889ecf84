// A tray icon on a private session bus with a stand-in StatusNotifier watcher.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host/gobject.h"
#include "plugin_fixture.h"

namespace plugin_tests {
namespace {

// Declares just the one method that a tray item calls to register.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Owns org.kde.StatusNotifierWatcher from a thread of its own, so the
// plugin's waiting calls are answered.
class FakeWatcher {
 public:
  // Blocks until the thread has finished its setup or five seconds have passed. Waking up does not
  // mean success, so the caller checks owned() afterwards.
  explicit FakeWatcher(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(5), [this] { return started_; });
  }
  ~FakeWatcher() {
    if (loop_) g_main_loop_quit(loop_);
    // The thread uses the members of this object, so it has to end before they are destroyed.
    thread_.join();
  }
  bool owned() const { return owned_; }
  // Returns a copy made under the lock, because the watcher's thread writes the string.
  std::string registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }

 private:
  void run() {
    GMainContext* context = g_main_context_new();
    // Makes this context the thread's default before the object is registered, because GDBus
    // delivers method calls to the context that is the default at registration. Calls then run
    // here even while the test's thread is blocked.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // Opens a connection of its own and not the process-wide shared one, so it can be closed at
    // the end without affecting other users of the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    if (bus && node) {
      static const GDBusInterfaceVTable vtable{
          +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              GDBusMethodInvocation* invocation, gpointer self) {
            const gchar* service = nullptr;
            // The &s format borrows the string from the parameters, so it has to be copied before
            // the invocation is given up.
            g_variant_get(parameters, "(&s)", &service);
            auto* watcher = static_cast<FakeWatcher*>(self);
            std::lock_guard lock(watcher->mutex_);
            // Stored before the reply is sent: once the caller has its answer, registered()
            // already returns the name.
            watcher->registered_ = service;
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr, nullptr, {}};
      // The object is exported before the name is requested, so a call that arrives as soon as the
      // name appears finds it.
      g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      // Flag 4 asks the bus not to queue the request. The answer 1 means primary owner, and only
      // that counts as owning the name.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          2000, nullptr, nullptr);
      if (reply) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        owned_ = answer == 1;
        g_variant_unref(reply);
      }
    }
    {
      // Set under the lock so that the constructor cannot miss the change between testing the flag
      // and going to sleep. The inner scope releases the lock before the notification.
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    // The loop runs only when the name was obtained; in other cases the thread goes straight on to
    // its cleanup.
    if (owned_) g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (node) g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::string address_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  // Atomic because the thread writes it while owned() reads it without the lock.
  std::atomic<bool> owned_{false};
  std::atomic<GMainLoop*> loop_{nullptr};
  std::string registered_;
};

// Starts a private session bus and the watcher for each test, and points the session bus variable
// at that bus while the test runs.
class TrayOnBus : public PluginTest {
 protected:
  void SetUp() override {
    // The daemon stays in the foreground, so daemon_ is the process that TearDown signals. It
    // prints its address on standard output, which is read through the pipe.
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"),
                     const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"), nullptr};
    gint out = -1;
    GError* raw_error = nullptr;
    // A machine without dbus-daemon skips these tests and does not fail them.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &daemon_, nullptr,
                                  &out, nullptr, &raw_error)) {
      host::GErrorPtr error(raw_error);
      GTEST_SKIP() << "no dbus-daemon: " << (error ? error->message : "");
    }
    std::string address;
    // Reads one byte at a time up to the newline. Waiting for the end of the stream would hang,
    // since the daemon keeps running.
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
    ASSERT_FALSE(address.empty());
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    had_ = old != nullptr;
    // Copied before setenv runs, because the pointer from getenv may not survive a change to the
    // variable.
    if (old) saved_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The watcher must own its name before a test creates an icon, or there would be nobody to
    // register with.
    watcher_ = std::make_unique<FakeWatcher>(address);
    ASSERT_TRUE(watcher_->owned());
  }
  void TearDown() override {
    // Left alone, the plugins would live until the fixture is destroyed, which is after the daemon
    // has been stopped.
    plugins_.clear();  // the icons leave the bus first
    watcher_.reset();
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
      g_spawn_close_pid(daemon_);
    }
    if (had_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

  GPid daemon_ = 0;
  std::unique_ptr<FakeWatcher> watcher_;
  std::string saved_;
  bool had_ = false;
};

// Reads a property of the exported item, turning the default context (where
// the item answers) until the reply is there.
host::GRef<GDBusConnection> client_bus() {
  // A second connection makes the test a client of its own, so properties are read over the bus as
  // a desktop panel would read them.
  return host::GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
}

// Answers the property's text, or <error> or <timeout> as ordinary strings, so that a failed read
// shows in the comparison. The call is asynchronous because the item replies from this same
// thread; a blocking call would stop the loop that has to serve it.
std::string string_property(GDBusConnection* bus, const std::string& name, const char* property) {
  GVariant* reply = nullptr;
  g_dbus_connection_call(
      bus, name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer out) {
        *static_cast<GVariant**>(out) = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // A failed call still fills in a reply, which ends the waiting loop at once and not at the
        // deadline.
        if (!*static_cast<GVariant**>(out)) *static_cast<GVariant**>(out) = g_variant_new("(v)", g_variant_new_string("<error>"));
      },
      &reply);
  // The three seconds exceed the call's own limit of 2000 ms, so a silent item is normally
  // reported through the callback while reply still exists.
  const gint64 deadline = g_get_monotonic_time() + 3 * G_TIME_SPAN_SECOND;
  while (!reply && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  if (!reply) return "<timeout>";
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // A property of another type reads as an empty string.
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

TEST_F(TrayOnBus, NewRegistersTheItemWithTheWatcher) {
  const auto& tray = plugin("tray");
  const Answer made = call(tray, "new", host::Json{{"options", {{"id", "main-tray"}, {"title", "Shop"}}}});
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.value["id"], "main-tray");
  const std::string name = watcher_->registered();
  // The bus name carries the process id, so only the part up to the dash after it is compared.
  EXPECT_TRUE(name.starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-")) << name;

  const auto bus = client_bus();
  ASSERT_TRUE(bus);
  EXPECT_EQ(string_property(bus.get(), name, "Id"), "main-tray");
  EXPECT_EQ(string_property(bus.get(), name, "Title"), "Shop");
  EXPECT_EQ(string_property(bus.get(), name, "Category"), "ApplicationStatus");

  const host::Json rid = {{"rid", made.value["rid"]}};
  EXPECT_TRUE(call(tray, "set_title", host::Json{{"rid", made.value["rid"]}, {"title", "Market"}}).ok);
  // Reading the title over the bus again shows that the change reached the exported item and not
  // only the plugin's own record.
  EXPECT_EQ(string_property(bus.get(), name, "Title"), "Market");
  EXPECT_EQ(call(tray, "is_visible", rid).value, true);
  EXPECT_TRUE(call(tray, "set_visible", host::Json{{"rid", made.value["rid"]}, {"visible", false}}).ok);
  EXPECT_EQ(call(tray, "is_visible", rid).value, false);
  // Hiding the icon does not remove it from the bus; it stays readable and reports the status
  // Passive.
  EXPECT_EQ(string_property(bus.get(), name, "Status"), "Passive");

  EXPECT_EQ(call(tray, "get_by_id", host::Json{{"id", "main-tray"}}).value, made.value["rid"]);
  // Ids are unique among existing icons, so a second icon with this id is refused while the first
  // is there.
  EXPECT_EQ(call(tray, "new", host::Json{{"options", {{"id", "main-tray"}}}}).error,
            "tray: an icon with id `main-tray` exists");
  EXPECT_TRUE(call(tray, "remove_by_id", host::Json{{"id", "main-tray"}}).ok);
  EXPECT_TRUE(call(tray, "get_by_id", host::Json{{"id", "main-tray"}}).value.is_null());
  // Removal by id also ends the resource id handed out by new, so no stale handle keeps working.
  EXPECT_FALSE(call(tray, "is_visible", rid).ok);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
}

}  // namespace
}  // namespace plugin_tests
