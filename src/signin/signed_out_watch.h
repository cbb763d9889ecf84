// The signed-out watch: when another program (or this one) signed out
// everywhere after this process took the marker as handled, the main
// window's website data is cleared and it goes back to its start address.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/app.h"
#include "host/result.h"
#include "host/window_handle.h"

namespace shell_signin {

// What the check does to the watched window.
class WatchedWindow {
 public:
  virtual ~WatchedWindow() = default;
  // Clears every kind of website data; a failure is ignored.
  virtual void clear() = 0;
  // Clears as `clear` does, then loads `url` once the clearing has finished;
  // false when the window refused the load.
  virtual bool clear_then_navigate(const std::string& url) = 0;
  // Whether the window can still report its address.
  virtual bool has_address() = 0;
};

// The check against a marker value already read: true while the window is
// usable, false when watching it should stop.
bool check_signed_out(WatchedWindow& window, const std::string& start_url, std::int64_t marker,
                      std::atomic<std::int64_t>& last_seen);

// Reads the marker of the sign-in directory afresh and checks the window
// against the process's last-seen stamp. Runs on any thread.
bool check_signed_out_elsewhere(const host::WindowHandle& window, const std::string& start_url);

// The focus handler: a check whenever the window gains the focus.
void on_main_window_event(const host::WindowHandle& window, const std::string& start_url);

// The body of the watch thread: a check every 1.5 s on the monotonic clock
// until one answers false.
void signin_watch_loop(host::WindowHandle window, std::string start_url);

// Attaches the focus handler to the window `label` of `app` (kept with the
// application's state), then starts the detached watch thread. An error
// when either cannot be done.
host::Status watch_main_window(host::App& app, const std::string& label, const std::string& start_url);

}  // namespace shell_signin
