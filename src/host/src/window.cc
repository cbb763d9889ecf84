/*
 * Wraps one GTK window and its webview, and can outlive both. When GTK destroys the widget, the
 * pointers are set to null and the methods that need them report that the window is gone or do
 * nothing. A committed load starts a new page: its address is recorded, and the listeners and held
 * replies of the old page are dropped. Events go the other way, as a script evaluated in the page
 * with the ids that listen for them.
 */
#include "host/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "focus_slot.h"
#include "host/app.h"
#include "host/gobject.h"
#include "url/url.h"

namespace host {
namespace {

// Calls held unanswered are few; past this many the oldest are let go.
constexpr std::size_t kMaxUnanswered = 256;

// Kinds not listed come out as Other, so the hook still gets to decide them.
PermissionKind permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionKind::UserMedia;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notification;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return PermissionKind::MediaKeySystem;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return PermissionKind::WebsiteDataAccess;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::Clipboard;
  return PermissionKind::Other;
}

PermissionDecision decide(const PermissionHook& hook, const PermissionRequest& request) {
  // Nothing may unwind into the engine; a hook that fails denies.
  try {
    return hook(request);
  } catch (...) {
    return PermissionDecision::Deny;
  }
}

// The schemes a window is asked to load; script, file and data addresses are not.
bool loadable_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "about" || scheme == kLocalScheme;
}

}  // namespace

Window::Window(App& app, std::string label, GtkWidget* window, WebKitWebView* webview)
    : app_(app), label_(std::move(label)), window_(window), webview_(webview) {
  // GTK destroys the window when the user closes it; the app then forgets it.
  g_signal_connect_swapped(window_, "destroy", G_CALLBACK(+[](Window* self) {
                             // Runs first because it needs webview_ to disconnect the handlers
                             // there.
                             self->detach();
                             // The widget may still signal while it goes; none may reach us.
                             g_signal_handlers_disconnect_by_data(self->window_, self);
                             // With this null, ~Window returns early and does not destroy a second
                             // time a widget that is already going.
                             self->window_ = nullptr;
                             self->webview_ = nullptr;
                             self->app_.forget_window(self->label_);
                           }),
                           this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(webview_, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, Window* self) {
                     const char* uri = webkit_web_view_get_uri(view);
                     // The uri property can change while a load has not committed yet, so the
                     // address is only followed within the same scheme, host and port;
                     // on_load_changed records the rest.
                     self->page_.follow(uri ? uri : "");
                   }),
                   this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, Window* self) {
                     // The flags change only when the window system reports a new state, so right
                     // after maximize() or set_fullscreen() the getters may still give the old
                     // one.
                     self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     return FALSE;
                   }),
                   this);
  g_signal_connect_swapped(window_, "focus-in-event", G_CALLBACK(+[](Window* self) {
                             self->notify_focus_in();
                             return FALSE;
                           }),
                           this);
  using PermissionHandler = gboolean (*)(WebKitWebView*, WebKitPermissionRequest*, Window*);
  const PermissionHandler on_permission = [](WebKitWebView* view, WebKitPermissionRequest* request,
                                             Window* self) -> gboolean {
    if (!self->permission_hook_) return FALSE;  // the engine's default handling
    const char* uri = webkit_web_view_get_uri(view);
    const PermissionRequest described{permission_kind(request), uri ? uri : ""};
    // A copy: the hook may replace itself.
    const PermissionHook hook = self->permission_hook_;
    if (decide(hook, described) == PermissionDecision::Allow) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  };
  g_signal_connect(webview_, "permission-request", G_CALLBACK(on_permission), this);
}

namespace {

Status gone() { return Error{"the window is gone", ErrorKind::Gone}; }

// Adds a half and cuts off the fraction: 800.4 becomes 800 and 800.5 becomes 801.
int to_pixels(double logical) { return static_cast<int>(logical + 0.5); }

}  // namespace

Status Window::show() {
  if (!window_) return gone();
  gtk_widget_show_all(window_);
  return success();
}

Status Window::set_focus() {
  if (!window_) return gone();
  gtk_window_present(GTK_WINDOW(window_));
  return success();
}

Status Window::close() {
  if (!window_) return gone();
  // This only asks for the close. The pointers are cleared once the destroy signal arrives, so
  // success does not mean the window is gone.
  gtk_window_close(GTK_WINDOW(window_));
  return success();
}

Status Window::set_inner_size(LogicalSize size) {
  if (!window_) return gone();
  gtk_window_resize(GTK_WINDOW(window_), to_pixels(size.width), to_pixels(size.height));
  return success();
}

Status Window::center() {
  if (!window_) return gone();
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* native = gtk_widget_get_window(window_);
  // A window that is not realized has no GdkWindow to locate, so the primary monitor is used. A
  // display may name no primary one, hence the fallback to the first.
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return Error{"no monitor"};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  // The work area's origin must be added, or a window on a second monitor would jump to the first.
  // With an area at x 1920 that is 1920 wide, a window of 800 goes to 1920 + 560 = 2480.
  gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return success();
}

Status Window::maximize() {
  if (!window_) return gone();
  gtk_window_maximize(GTK_WINDOW(window_));
  return success();
}

Status Window::unmaximize() {
  if (!window_) return gone();
  gtk_window_unmaximize(GTK_WINDOW(window_));
  return success();
}

Status Window::set_fullscreen(bool on) {
  if (!window_) return gone();
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
  return success();
}

Status Window::set_decorations(bool on) {
  if (!window_) return gone();
  gtk_window_set_decorated(GTK_WINDOW(window_), on);
  return success();
}

bool Window::is_maximized() const { return maximized_; }

bool Window::is_fullscreen() const { return fullscreen_; }

Window::~Window() {
  if (!window_) return;
  // The handlers go before the widget is destroyed. Otherwise the destroy handler would run on
  // this half-destroyed object and call forget_window from inside its destructor.
  detach();
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

void Window::on_load_changed(WebKitWebView* webview, int event, void* self) {
  // Earlier stages leave the old page in place, so its listeners and held replies must survive
  // them; a load that never commits changes nothing.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(webview);
  static_cast<Window*>(self)->page_.commit(uri ? uri : "");
  static_cast<Window*>(self)->reset_page();
}

void Window::reset_page() {
  // A new page: the listeners and pending calls of the old one are gone.
  listeners_.clear();
  // Each entry owns the reference taken in hold_unanswered, which is released here.
  for (auto* reply : unanswered_) webkit_script_message_reply_unref(reply);
  unanswered_.clear();
}

void Window::detach() {
  reset_page();
  // These are weak references, so subscriptions keep their slots but are no longer reached by this
  // window.
  focus_slots_.clear();
  permission_hook_ = nullptr;
  if (!webview_) return;
  // Matches by user data, so it removes the handlers connected with this object whatever their
  // signal. It must run while webview_ is still set.
  g_signal_handlers_disconnect_by_data(webview_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webview_), this);
}

std::string Window::current_url() const {
  if (!webview_) return {};
  const char* uri = webkit_web_view_get_uri(webview_);
  return uri ? uri : "";
}

void Window::navigate(const WindowAddress& address) {
  if (!webview_) return;
  const std::string url =
      address.kind == WindowAddress::Kind::External ? address.location : local_page_url(address.location);
  webkit_web_view_load_uri(webview_, url.c_str());
}

NavigateOutcome Window::load_url(std::string_view address) {
  if (!webview_) return NavigateOutcome::Refused;
  const auto parsed = url::parse(address);
  if (!parsed || !loadable_scheme(parsed->scheme)) return NavigateOutcome::Refused;
  // The webview gets the address as the parser wrote it, the one checked here.
  webkit_web_view_load_uri(webview_, parsed->href().c_str());
  // Accepted means that the load was requested, not that the page could be fetched.
  return NavigateOutcome::Accepted;
}

Result<std::string> Window::current_address() const {
  if (!webview_) return gone().error();
  const char* uri = webkit_web_view_get_uri(webview_);
  // Tells a window without an address from one that is gone; current_url() gives an empty string
  // for both.
  if (!uri || !*uri) return Error{"the window has no address yet"};
  return std::string(uri);
}

// `done` is called before this returns if there is no webview or data manager, and otherwise
// later, from the completion callback.
void Window::clear_website_data(std::function<void(Status)> done) {
  if (!webview_) {
    done(gone());
    return;
  }
  WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(webview_);
  if (!manager) {
    done(Error{"the webview has no website data manager"});
    return;
  }
  // The operation keeps the manager alive until it completes.
  auto* pending = new std::function<void(Status)>(std::move(done));
  // The time span 0 means data of any age. The callback uses only `pending` and never this object,
  // so the Window may go before the clearing ends.
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back, so the function is freed on either branch.
        const std::unique_ptr<std::function<void(Status)>> finish(static_cast<std::function<void(Status)>*>(data));
        GError* raw_error = nullptr;
        const bool cleared =
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw_error);
        const GErrorPtr error(raw_error);
        if (cleared) {
          (*finish)(success());
        } else {
          (*finish)(Error{std::string("cannot clear the website data: ") +
                          (error ? error->message : "unknown error")});
        }
      },
      pending);
}

FocusSubscription Window::on_focus_in(std::function<void()> callback) {
  auto slot = std::make_shared<detail::FocusSlot>(std::move(callback));
  // Slots whose subscription is gone are swept out at each new subscription; without this the list
  // would only grow.
  std::erase_if(focus_slots_, [](const auto& weak) { return weak.expired(); });
  focus_slots_.push_back(slot);
  return FocusSubscription(std::move(slot));
}

void Window::notify_focus_in() {
  // The callbacks may subscribe, unsubscribe or close the window: work on a copy.
  std::vector<std::shared_ptr<detail::FocusSlot>> live;
  for (const auto& weak : focus_slots_) {
    if (auto slot = weak.lock()) live.push_back(std::move(slot));
  }
  // From here on no member is touched, so a callback may even destroy the Window. The strong
  // references keep the slots alive until the loop ends.
  for (const auto& slot : live) {
    // Checked right before the call, so a slot switched off by an earlier callback of the same
    // round is skipped.
    if (!slot->active) continue;
    try {
      slot->callback();
    } catch (...) {
      // Nothing may unwind into GTK.
    }
  }
}

void Window::set_permission_hook(PermissionHook hook) { permission_hook_ = std::move(hook); }

Status Window::enable_webrtc_media() {
  if (!webview_) return gone();
  WebKitSettings* settings = webkit_web_view_get_settings(webview_);
  if (!settings) return Error{"the webview has no settings"};
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  return success();
}

void Window::add_listener(const std::string& event, std::uint64_t id) { listeners_[event].insert(id); }

void Window::remove_listener(const std::string& event, std::uint64_t id) {
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  found->second.erase(id);
  // Dropping the empty entry lets deliver_event_json stop at the lookup and not run a script for
  // nobody.
  if (found->second.empty()) listeners_.erase(found);
}

void Window::deliver_event(const std::string& event, const Json& payload) {
  // Bad UTF-8 is replaced, where the default handler would throw.
  deliver_event_json(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The payload is pasted into the script as it stands, so it must already be valid JSON. Event
// "tick" with ids 3 and 7 and payload {"n":1} calls __deliver("tick",[3,7],{"n":1}).
void Window::deliver_event_json(const std::string& event, const std::string& payload_json) {
  const auto found = listeners_.find(event);
  if (found == listeners_.end() || !webview_) return;
  const Json ids(found->second);
  // The event name goes through Json to be quoted and escaped. The && makes the script do nothing
  // in a page without the bridge object.
  const std::string script = "window.__WEBHOST_BRIDGE__&&window.__WEBHOST_BRIDGE__.__deliver(" + Json(event).dump() +
                             "," + ids.dump() + "," + payload_json + ");";
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Window::hold_unanswered(WebKitScriptMessageReply* reply) {
  // Makes room before adding: with 256 replies held, the oldest is released and the new one takes
  // the last place, so the list never exceeds the limit.
  if (unanswered_.size() >= kMaxUnanswered) {
    webkit_script_message_reply_unref(unanswered_.front());
    unanswered_.erase(unanswered_.begin());
  }
  // Takes a reference of its own, so the reply outlives the caller's until reset_page or the limit
  // lets it go.
  unanswered_.push_back(webkit_script_message_reply_ref(reply));
}

}  // namespace host
