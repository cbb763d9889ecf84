// A top-level window of the host with its one webview.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.h"
#include "host/page_address.h"
#include "host/result.h"
#include "host/window_handle.h"
#include "host/window_options.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace host {

class App;

// Main thread only; other threads reach a window through a WindowHandle.
class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  App& app() const { return app_; }

  // The address of the page the webview shows now.
  std::string current_url() const;
  // The page that makes the calls: the one committed last.
  const PageAddress& page() const { return page_.address(); }
  void navigate(const WindowAddress& address);

  // The operations behind WindowHandle (which says what they answer).
  NavigateOutcome load_url(std::string_view url);
  Result<std::string> current_address() const;
  void clear_website_data(std::function<void(Status)> done);
  FocusSubscription on_focus_in(std::function<void()> callback);
  void set_permission_hook(PermissionHook hook);
  Status enable_webrtc_media();

  // Window operations; main thread only. They fail once the window is gone.
  Status show();
  Status set_focus();
  Status close();
  Status set_inner_size(LogicalSize size);
  Status center();
  Status maximize();
  Status unmaximize();
  Status set_fullscreen(bool on);
  Status set_decorations(bool on);
  bool is_maximized() const;
  bool is_fullscreen() const;

  // Event listeners of the current page, by event name; a new page starts
  // with none.
  void add_listener(const std::string& event, std::uint64_t id);
  void remove_listener(const std::string& event, std::uint64_t id);
  void deliver_event(const std::string& event, const Json& payload);
  // The same with the payload as JSON text, which the page gets as it is.
  void deliver_event_json(const std::string& event, const std::string& payload_json);

  // Keeps a call that is never to be answered pending until the page goes.
  void hold_unanswered(WebKitScriptMessageReply* reply);

  // Whether the window still exists; safe to read from any thread.
  std::weak_ptr<const bool> liveness() const { return alive_; }

  // The native objects, for the few policies that are the engine's business.
  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }

 private:
  friend class App;
  Window(App& app, std::string label, GtkWidget* window, WebKitWebView* webview);

  App& app_;
  std::string label_;
  GtkWidget* window_;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* webview_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  std::vector<WebKitScriptMessageReply*> unanswered_;
  std::vector<std::weak_ptr<detail::FocusSlot>> focus_slots_;
  PermissionHook permission_hook_;
  CommittedPage page_;
  bool maximized_ = false;
  bool fullscreen_ = false;

  static void on_load_changed(WebKitWebView* webview, int event, void* self);
  void notify_focus_in();
  void reset_page();
  void detach();
};

}  // namespace host
