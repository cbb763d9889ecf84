#include "signed_out_watch.h"

#include <time.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include "host/main_thread.h"
#include "last_seen.h"
#include "signin/marker.h"
#include "signin/signin_dir.h"
#include "signin_log.h"
#include "url/url.h"

namespace shell_signin {
namespace {

constexpr timespec kWatchPeriod{1, 500'000'000};

// The main window through the host. Off the main thread the clearing is
// waited for; on it, the load is started from the clearing's completion, so
// that the start address is never requested with the old cookies.
class HostWindow final : public WatchedWindow {
 public:
  explicit HostWindow(const host::WindowHandle& window) : window_(window) {}

  void clear() override {
    if (host::on_main_thread()) {
      window_.clear_website_data([](const host::Status&) {});
    } else {
      (void)window_.clear_website_data_and_wait();
    }
  }

  bool clear_then_navigate(const std::string& url) override {
    if (host::on_main_thread()) {
      // The load's outcome is not known yet: the answer is whether the
      // window is still there.
      window_.clear_website_data([window = window_, url](const host::Status&) { (void)window.navigate(url); });
      return has_address();
    }
    (void)window_.clear_website_data_and_wait();
    return window_.navigate(url) == host::NavigateOutcome::Accepted;
  }

  bool has_address() override { return window_.current_url().ok(); }

 private:
  const host::WindowHandle& window_;
};

// Holds the focus handler's subscription for as long as the application.
struct MainWindowFocusHandler {
  host::FocusSubscription subscription;
};

timespec after(timespec start, timespec period) {
  timespec end{start.tv_sec + period.tv_sec, start.tv_nsec + period.tv_nsec};
  if (end.tv_nsec >= 1'000'000'000) {
    end.tv_sec += 1;
    end.tv_nsec -= 1'000'000'000;
  }
  return end;
}

// One sleep of the period on the monotonic clock, resumed when interrupted.
void sleep_one_period() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec deadline = after(now, kWatchPeriod);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

bool check_signed_out(WatchedWindow& window, const std::string& start_url, std::int64_t marker,
                      std::atomic<std::int64_t>& last_seen) {
  if (marker > last_seen.load()) {
    (void)last_seen.exchange(marker);
    log_signin("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    if (url::parse(start_url)) return window.clear_then_navigate(start_url);
    window.clear();
  }
  return window.has_address();
}

bool check_signed_out_elsewhere(const host::WindowHandle& window, const std::string& start_url) {
  const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
  HostWindow host_window(window);
  return check_signed_out(host_window, start_url, marker, last_seen_signed_out_at());
}

void on_main_window_event(const host::WindowHandle& window, const std::string& start_url) {
  (void)check_signed_out_elsewhere(window, start_url);
}

void signin_watch_loop(host::WindowHandle window, std::string start_url) {
  do {
    sleep_one_period();
  } while (check_signed_out_elsewhere(window, start_url));
}

host::Status watch_main_window(host::App& app, const std::string& label, const std::string& start_url) {
  const host::WindowHandle window(app, label);
  auto subscribed = window.on_focus_in([window, start = start_url] { on_main_window_event(window, start); });
  if (!subscribed) return subscribed.error();
  app.state().manage(std::make_shared<MainWindowFocusHandler>(MainWindowFocusHandler{std::move(subscribed).value()}));
  try {
    std::thread([window, start = start_url]() mutable { signin_watch_loop(std::move(window), std::move(start)); })
        .detach();
  } catch (const std::system_error& error) {
    return host::Error{std::string("cannot start the signed-out watch: ") + error.what()};
  }
  return host::success();
}

}  // namespace shell_signin
