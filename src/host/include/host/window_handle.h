// A way to reach one window of the application from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/result.h"
#include "host/window_options.h"

namespace host {

class App;

// What became of a request to load an address in a window's webview.
enum class NavigateOutcome {
  // The webview was told to load the address. Whether the page then loads is
  // the web's business: a page that fails later still counts as accepted.
  Accepted,
  // Nothing was loaded: the text is not an absolute URL, its scheme is not
  // one the webview is asked to load here (http, https, about and the local
  // page scheme; never javascript:, file: or data:), or the window is gone.
  Refused,
  // Nothing was loaded because the request could not reach the main thread:
  // the event loop has ended.
  Failed,
};

// What a page asked the web engine for.
enum class PermissionKind {
  Geolocation,
  UserMedia,  // camera, microphone or other media capture
  Notification,
  DeviceInfo,
  PointerLock,
  MediaKeySystem,
  WebsiteDataAccess,
  Clipboard,
  Other,  // any kind the engine adds later
};

struct PermissionRequest {
  PermissionKind kind = PermissionKind::Other;
  // The address of the top-level page when the request came, whichever frame
  // asked; empty when the webview has none.
  std::string page_url;
};

enum class PermissionDecision { Allow, Deny };

// Decides the permission requests of one window; runs on the main thread. A
// hook that throws denies the request.
using PermissionHook = std::function<PermissionDecision(const PermissionRequest&)>;

namespace detail {
struct FocusSlot;
}

// Keeps a focus callback connected; dropping it disconnects the callback. It
// may outlive its window (it then does nothing) and be dropped on any thread:
// dropped on the main thread, the callback is never called again; dropped on
// another thread, a call already under way on the main thread may finish.
class FocusSubscription {
 public:
  FocusSubscription() = default;
  explicit FocusSubscription(std::shared_ptr<detail::FocusSlot> slot);
  ~FocusSubscription();
  FocusSubscription(FocusSubscription&& other) noexcept = default;
  FocusSubscription& operator=(FocusSubscription&& other) noexcept;
  FocusSubscription(const FocusSubscription&) = delete;
  FocusSubscription& operator=(const FocusSubscription&) = delete;

  // Disconnects now; the same as dropping it.
  void reset();

 private:
  std::shared_ptr<detail::FocusSlot> slot_;
};

// Names a window by its application and label; cheap to copy and usable from
// any thread. Each operation runs at once on the main thread, or is handed to
// the main thread from elsewhere and waited for. The window is looked up by
// label each time, so an operation reaches whichever window bears the label
// then; when none does, or the event loop has ended, the answer is the error
// "the window is gone" (ErrorKind::Gone). The application must outlive its
// handles (it lives for the whole process). Other threads must not call in
// before the event loop runs on the main thread: they would wait for it.
class WindowHandle {
 public:
  WindowHandle(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

  App& app() const { return *app_; }
  const std::string& label() const { return label_; }

  Status show() const;
  Status set_focus() const;
  Status close() const;
  Status set_inner_size(LogicalSize size) const;
  Status center() const;
  Status maximize() const;
  Status unmaximize() const;
  Status set_fullscreen(bool on) const;
  Status set_decorations(bool on) const;
  Result<bool> is_maximized() const;
  Result<bool> is_fullscreen() const;

  // Asks the webview to load `url` (see NavigateOutcome).
  NavigateOutcome navigate(std::string_view url) const;

  // The address of the page the webview shows or is loading; an error when
  // the window is gone or the webview has no address yet.
  Result<std::string> current_url() const;

  // Clears every kind of website data (cookies, storage, caches ...) of all
  // time from the webview's data manager.
  // The form for the main thread (elsewhere it is handed there): starts the
  // clearing and calls `done` on the main thread once it has finished, or
  // with the error when the window is gone (on the calling thread when the
  // loop has ended).
  void clear_website_data(std::function<void(Status)> done) const;
  // From other threads: clears and waits until the clearing has finished.
  // On the main thread it never waits: it starts the clearing and answers at
  // once, then only with whether the clearing could be started.
  Status clear_website_data_and_wait() const;

  // Calls `callback` on the main thread each time the window gains the input
  // focus, for as long as the subscription is kept.
  Result<FocusSubscription> on_focus_in(std::function<void()> callback) const;

  // Installs the window's permission hook, replacing an earlier one; the host
  // answers every request of the webview with the hook's decision and the
  // engine's own handling never runs. An empty hook gives the engine's
  // default handling back.
  Status set_permission_hook(PermissionHook hook) const;

  // Turns on WebRTC and media streams (camera, microphone) for the webview.
  Status enable_webrtc_media() const;

 private:
  App* app_;
  std::string label_;
};

}  // namespace host
