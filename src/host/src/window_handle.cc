#include "host/window_handle.h"

#include <future>

#include "focus_slot.h"
#include "host/app.h"
#include "host/tasks.h"
#include "host/window.h"

namespace host {
namespace {

Error gone() { return Error{"the window is gone", ErrorKind::Gone}; }

// Runs `work` with the window on the main thread and waits for its answer;
// `when_gone` is the answer when the loop has ended or no window bears the label.
template <class R, class F>
R with_window(const App& app, const std::string& label, R when_gone, F work) {
  if (app.loop_ended()) return when_gone;
  auto outcome = run_on_main([&]() -> R {
    Window* window = app.window(label);
    if (!window) return std::move(when_gone);
    return work(*window);
  });
  if constexpr (std::is_same_v<decltype(outcome), R>) {
    return outcome;  // a Result already, carrying the hand-off's error too
  } else {
    if (!outcome) return std::move(when_gone);
    return std::move(outcome).value();
  }
}

template <class F>
Status with_window(const App& app, const std::string& label, F work) {
  return with_window<Status>(app, label, gone(), std::move(work));
}

}  // namespace

FocusSubscription::FocusSubscription(std::shared_ptr<detail::FocusSlot> slot) : slot_(std::move(slot)) {}

FocusSubscription::~FocusSubscription() { reset(); }

FocusSubscription& FocusSubscription::operator=(FocusSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

void FocusSubscription::reset() {
  if (!slot_) return;
  slot_->active = false;
  slot_.reset();
}

Status WindowHandle::show() const {
  return with_window(*app_, label_, [](Window& window) { return window.show(); });
}

Status WindowHandle::set_focus() const {
  return with_window(*app_, label_, [](Window& window) { return window.set_focus(); });
}

Status WindowHandle::close() const {
  return with_window(*app_, label_, [](Window& window) { return window.close(); });
}

Status WindowHandle::set_inner_size(LogicalSize size) const {
  return with_window(*app_, label_, [size](Window& window) { return window.set_inner_size(size); });
}

Status WindowHandle::center() const {
  return with_window(*app_, label_, [](Window& window) { return window.center(); });
}

Status WindowHandle::maximize() const {
  return with_window(*app_, label_, [](Window& window) { return window.maximize(); });
}

Status WindowHandle::unmaximize() const {
  return with_window(*app_, label_, [](Window& window) { return window.unmaximize(); });
}

Status WindowHandle::set_fullscreen(bool on) const {
  return with_window(*app_, label_, [on](Window& window) { return window.set_fullscreen(on); });
}

Status WindowHandle::set_decorations(bool on) const {
  return with_window(*app_, label_, [on](Window& window) { return window.set_decorations(on); });
}

Result<bool> WindowHandle::is_maximized() const {
  return with_window<Result<bool>>(*app_, label_, gone(),
                                   [](Window& window) -> Result<bool> { return window.is_maximized(); });
}

Result<bool> WindowHandle::is_fullscreen() const {
  return with_window<Result<bool>>(*app_, label_, gone(),
                                   [](Window& window) -> Result<bool> { return window.is_fullscreen(); });
}

NavigateOutcome WindowHandle::navigate(std::string_view url) const {
  if (app_->loop_ended()) return NavigateOutcome::Failed;
  return with_window(*app_, label_, NavigateOutcome::Refused, [url](Window& window) { return window.load_url(url); });
}

Result<std::string> WindowHandle::current_url() const {
  return with_window<Result<std::string>>(*app_, label_, gone(),
                                          [](Window& window) { return window.current_address(); });
}

void WindowHandle::clear_website_data(std::function<void(Status)> done) const {
  if (app_->loop_ended()) {
    done(gone());
    return;
  }
  auto start = [app = app_, label = label_, done = std::move(done)]() mutable {
    Window* window = app->window(label);
    if (!window) {
      done(gone());
      return;
    }
    window->clear_website_data(std::move(done));
  };
  if (on_main_thread()) {
    start();
  } else {
    post_to_main(std::move(start));
  }
}

Status WindowHandle::clear_website_data_and_wait() const {
  if (on_main_thread()) {
    // The main thread never waits: start the clearing and answer at once.
    return with_window(*app_, label_, [](Window& window) {
      window.clear_website_data([](const Status&) {});
      return success();
    });
  }
  auto cleared = std::make_shared<std::promise<Status>>();
  auto answer = cleared->get_future();
  clear_website_data([cleared](Status status) { cleared->set_value(std::move(status)); });
  return answer.get();
}

Result<FocusSubscription> WindowHandle::on_focus_in(std::function<void()> callback) const {
  return with_window<Result<FocusSubscription>>(
      *app_, label_, gone(),
      [&callback](Window& window) -> Result<FocusSubscription> { return window.on_focus_in(std::move(callback)); });
}

Status WindowHandle::set_permission_hook(PermissionHook hook) const {
  return with_window(*app_, label_, [&hook](Window& window) {
    window.set_permission_hook(std::move(hook));
    return success();
  });
}

Status WindowHandle::enable_webrtc_media() const {
  return with_window(*app_, label_, [](Window& window) { return window.enable_webrtc_media(); });
}

}  // namespace host
