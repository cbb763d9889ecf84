// Window handles used from a worker thread, against real windows.
#include "host/window_handle.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <utility>

#include "host/main_thread.h"
#include "host/tasks.h"
#include "host/window.h"
#include "window_test_app.h"

namespace window_tests {
namespace {

using host::ErrorKind;
using host::NavigateOutcome;
using host::Status;
using host::WindowHandle;

// What `work` gives on the main thread; the hand-off itself must not fail.
template <class F>
auto on_main(F work) {
  // Work without a value gives a Status here, and other work a Result holding its value.
  auto outcome = host::run_on_main(std::move(work));
  EXPECT_TRUE(outcome.ok());
  // For a Status this return is left out at compile time, so on_main itself returns void.
  // Otherwise the value is moved out.
  if constexpr (!std::is_same_v<decltype(outcome), Status>) return std::move(outcome).value();
}

// Asks the app by label, on the main thread, whether it still knows the window.
bool gone(const WindowHandle& window) {
  return on_main([&] { return app().window(window.label()) == nullptr; });
}

// The window may outlast the answer to close(), so its removal is polled for. A failed ASSERT
// leaves this helper but not the test that called it.
void close_and_wait(const WindowHandle& window) {
  ASSERT_TRUE(window.close());
  ASSERT_TRUE(eventually([&] { return gone(window); }));
}

TEST(WindowHandle, OperationsFromAWorkerReachTheWindowOnTheMainThread) {
  // On the main thread the work would run inline, and the hand-off between threads would go
  // untested.
  ASSERT_FALSE(host::on_main_thread());
  const WindowHandle window = open_window("ops");
  EXPECT_TRUE(window.show());
  EXPECT_TRUE(window.set_focus());
  EXPECT_TRUE(window.set_decorations(false));
  EXPECT_TRUE(window.set_decorations(true));
  EXPECT_TRUE(window.set_inner_size({400, 300}));
  EXPECT_TRUE(window.center());
  EXPECT_TRUE(window.maximize());
  EXPECT_TRUE(window.unmaximize());
  EXPECT_TRUE(window.set_fullscreen(true));
  EXPECT_TRUE(window.set_fullscreen(false));
  // Without a window manager the state never changes, but it can be read.
  EXPECT_TRUE(window.is_maximized());
  EXPECT_TRUE(window.is_fullscreen());
  // The size is polled because a resize need not have taken effect when the call answers. It must
  // also hold after the maximize and fullscreen calls made since.
  EXPECT_TRUE(eventually([&] {
    return on_main([&] {
      int width = 0;
      int height = 0;
      gtk_window_get_size(GTK_WINDOW(app().window("ops")->gtk_window()), &width, &height);
      return width == 400 && height == 300;
    });
  }));
  // A copy reaches the same window.
  const WindowHandle copy = window;
  EXPECT_EQ(copy.current_url().value(), "webhost://localhost/index.html");
  close_and_wait(window);
}

TEST(WindowHandle, EveryOperationOnAClosedWindowAnswersGone) {
  const WindowHandle window = open_window("closed");
  close_and_wait(window);
  // Wraps every operation as a function giving a Status, so one loop can check them all. Those
  // that answer a value are reduced to their error.
  const std::pair<const char*, std::function<Status()>> operations[] = {
      {"show", [&] { return window.show(); }},
      {"set_focus", [&] { return window.set_focus(); }},
      {"close", [&] { return window.close(); }},
      {"set_inner_size", [&] { return window.set_inner_size({300, 200}); }},
      {"center", [&] { return window.center(); }},
      {"maximize", [&] { return window.maximize(); }},
      {"unmaximize", [&] { return window.unmaximize(); }},
      {"set_fullscreen", [&] { return window.set_fullscreen(true); }},
      {"set_decorations", [&] { return window.set_decorations(false); }},
      {"clear_website_data_and_wait", [&] { return window.clear_website_data_and_wait(); }},
      {"set_permission_hook", [&] { return window.set_permission_hook(nullptr); }},
      {"enable_webrtc_media", [&] { return window.enable_webrtc_media(); }},
      {"is_maximized", [&]() -> Status {
         // The lambda's return type is spelled out because an error and success() must both become
         // a Status.
         auto state = window.is_maximized();
         if (!state) return state.error();
         return host::success();
       }},
      {"is_fullscreen", [&]() -> Status {
         auto state = window.is_fullscreen();
         if (!state) return state.error();
         return host::success();
       }},
      {"current_url", [&]() -> Status {
         auto url = window.current_url();
         if (!url) return url.error();
         return host::success();
       }},
      {"on_focus_in", [&]() -> Status {
         auto subscription = window.on_focus_in([] {});
         if (!subscription) return subscription.error();
         return host::success();
       }},
  };
  for (const auto& [name, operation] : operations) {
    const Status status = operation();
    ASSERT_FALSE(status) << name;
    EXPECT_EQ(status.error().message, "the window is gone") << name;
    EXPECT_EQ(status.error().kind, ErrorKind::Gone) << name;
  }
  // navigate answers an outcome and not a Status, so it cannot join the table.
  EXPECT_EQ(window.navigate("webhost://localhost/other.html"), NavigateOutcome::Refused);
}

TEST(WindowHandle, NavigateAcceptsOnlyAddressesTheWebviewIsToLoad) {
  const WindowHandle window = open_window("navigate");
  const struct {
    const char* url;
    NavigateOutcome outcome;
  } cases[] = {
      {"webhost://localhost/other.html", NavigateOutcome::Accepted},
      {"about:blank", NavigateOutcome::Accepted},
      {"https://console.example.invalid/app", NavigateOutcome::Accepted},
      {"", NavigateOutcome::Refused},
      {"not a url", NavigateOutcome::Refused},
      {"/other.html", NavigateOutcome::Refused},
      {"javascript:document.title='ran'", NavigateOutcome::Refused},
      {"file:///etc/passwd", NavigateOutcome::Refused},
      {"data:text/html,<p>x</p>", NavigateOutcome::Refused},
  };
  const std::string start = "webhost://localhost/index.html";
  for (const auto& c : cases) {
    // An accepted case leaves the window elsewhere, so it is brought back first. After a refused
    // case it is still on the start page and nothing needs loading.
    if (window.current_url().value() != start) {
      ASSERT_EQ(window.navigate(start), NavigateOutcome::Accepted);
      // The script below reads the page's address and title, so the page must have finished
      // loading.
      ASSERT_TRUE(wait_loaded(window, start));
    }
    EXPECT_EQ(window.navigate(c.url), c.outcome) << c.url;
    if (c.outcome == NavigateOutcome::Refused) {
      // Nothing was loaded: the page is still the one before.
      EXPECT_EQ(run_script(window, "return location.href + ' ' + document.title;").value(), start + " index")
          << c.url;
    } else {
      // Compares the address without asking for a finished load: a host under .invalid cannot
      // resolve.
      EXPECT_TRUE(eventually([&] { return window.current_url().value() == c.url; })) << c.url;
    }
  }
  close_and_wait(window);
}

TEST(WindowHandle, CurrentAddressIsThePageShownNow) {
  const WindowHandle window = open_window("address");
  EXPECT_EQ(window.current_url().value(), "webhost://localhost/index.html");
  // The query and the fragment must both come back in the address.
  ASSERT_EQ(window.navigate("webhost://localhost/other.html?x=1#part"), NavigateOutcome::Accepted);
  ASSERT_TRUE(wait_loaded(window, "webhost://localhost/other.html?x=1#part"));
  EXPECT_EQ(window.current_url().value(), "webhost://localhost/other.html?x=1#part");
  // The page's own navigation shows too.
  ASSERT_TRUE(run_script(window, "location.hash = 'moved'; return '';"));
  // Changing the fragment loads no new page, so there is no load to wait for and the address is
  // polled.
  EXPECT_TRUE(eventually([&] { return window.current_url().value() == "webhost://localhost/other.html?x=1#moved"; }));
  close_and_wait(window);
}

TEST(LocalPages, OnlyTheTablesPagesAreServedAndTheRootIsNotOne) {
  const WindowHandle window = open_window("scheme");
  // Gives "ok" and the text's length, "status" and the code, or "failed" when the fetch itself
  // throws. The path is pasted between single quotes in the script, so it must not contain one.
  auto status_of = [&](const std::string& path) {
    return run_script(window, "try { const r = await fetch('" + path +
                                  "'); return r.ok ? 'ok ' + (await r.text()).length : 'status ' + r.status; }"
                                  " catch (e) { return 'failed'; }")
        .value();
  };
  // Just the start is compared, so the page's length is free to change.
  EXPECT_TRUE(status_of("webhost://localhost/index.html").starts_with("ok "));
  // "failed" means that the fetch was rejected, not that it was answered with an error status.
  EXPECT_EQ(status_of("webhost://localhost/"), "failed");
  EXPECT_EQ(status_of("webhost://localhost/missing.html"), "failed");
  close_and_wait(window);
}

// The cookies of the window's web context, by name.
std::string cookie_names(const WindowHandle& window) {
  // Lives on this stack while the callback holds its address; the wait at the end keeps it alive
  // until it is set. Call this from a worker: the callback needs the main loop, which a wait on
  // the main thread would hold up.
  std::promise<std::string> names;
  // This hand-off just starts the request. The names arrive later, in the callback.
  on_main([&] {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(app().window(window.label())->webview());
    webkit_cookie_manager_get_all_cookies(
        webkit_website_data_manager_get_cookie_manager(data), nullptr,
        [](GObject* manager, GAsyncResult* result, gpointer promise) {
          GList* cookies =
              webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
          // Every name is followed by a semicolon, so one cookie reads "session;" and none gives
          // empty text.
          std::string text;
          for (GList* item = cookies; item; item = item->next) {
            text += soup_cookie_get_name(static_cast<SoupCookie*>(item->data));
            text += ";";
          }
          // The list and its cookies belong to the caller, and the names have been copied into the
          // text by now.
          g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          static_cast<std::promise<std::string>*>(promise)->set_value(text);
        },
        &names);
  });
  return names.get_future().get();
}

void add_cookie(const WindowHandle& window) {
  std::promise<void> added;
  on_main([&] {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(app().window(window.label())->webview());
    // The last argument is the age in seconds, one hour, so the cookie cannot expire during the
    // test.
    SoupCookie* cookie = soup_cookie_new("session", "1", "console.example.test", "/", 3600);
    webkit_cookie_manager_add_cookie(
        webkit_website_data_manager_get_cookie_manager(data), cookie, nullptr,
        [](GObject*, GAsyncResult*, gpointer promise) { static_cast<std::promise<void>*>(promise)->set_value(); },
        &added);
    // The manager does not take the cookie over, so it is freed here.
    soup_cookie_free(cookie);
  });
  // Waits until the cookie is stored, so that a read right after this sees it. Like cookie_names,
  // it must not run on the main thread.
  added.get_future().get();
}

std::string stored_value(const WindowHandle& window) {
  // A missing key gives null, which becomes empty text here.
  return run_script(window, "return localStorage.getItem('k') || '';").value();
}

TEST(WindowHandle, ClearingWebsiteDataFinishesBeforeTheAnswerAndRemovesIt) {
  const WindowHandle window = open_window("clear");
  add_cookie(window);
  ASSERT_TRUE(run_script(window, "localStorage.setItem('k', 'v'); return '';"));
  // Without proof that the data was there, finding it gone later would show nothing.
  ASSERT_EQ(cookie_names(window), "session;");
  ASSERT_EQ(stored_value(window), "v");

  // From a worker: waits until the clearing is done.
  ASSERT_TRUE(window.clear_website_data_and_wait());
  // Read once, without polling: this is what shows that the clearing was over before the answer
  // came.
  EXPECT_EQ(cookie_names(window), "");
  // The other page has the same origin and so the same storage, read here by a freshly loaded
  // document.
  ASSERT_EQ(window.navigate("webhost://localhost/other.html"), NavigateOutcome::Accepted);
  ASSERT_TRUE(wait_loaded(window, "webhost://localhost/other.html"));
  EXPECT_EQ(stored_value(window), "");

  // On the main thread: the callback form answers there when done, and the
  // waiting form starts the clearing without holding the main thread.
  add_cookie(window);
  // Holds whether the clearing succeeded and whether the callback ran on the main thread.
  std::promise<std::pair<bool, bool>> finished;
  on_main([&] {
    window.clear_website_data(
        [&](Status status) { finished.set_value({static_cast<bool>(status), host::on_main_thread()}); });
  });
  EXPECT_EQ(finished.get_future().get(), std::make_pair(true, true));
  EXPECT_EQ(cookie_names(window), "");
  // The work's own Status becomes the answer of run_on_main, so one check covers both the hand-off
  // and the clearing.
  EXPECT_TRUE(host::run_on_main([&] { return window.clear_website_data_and_wait(); }));
  close_and_wait(window);

  std::promise<Status> after_close;
  // The callback must be called for a closed window too, or the wait below would not end.
  window.clear_website_data([&](Status status) { after_close.set_value(std::move(status)); });
  EXPECT_EQ(after_close.get_future().get().error().kind, ErrorKind::Gone);
}

TEST(WindowHandle, FocusInCallsTheSubscribersOnTheMainThreadUntilDropped) {
  const WindowHandle first = open_window("focus-a");
  const WindowHandle second = open_window("focus-b");
  std::atomic<int> calls{0};
  // Counted by a second subscriber that stays on for the whole test, to show that a focus-in was
  // delivered even after the first one is dropped.
  std::atomic<int> sentinel{0};
  std::atomic<bool> off_main{false};
  auto subscription = first.on_focus_in([&] {
    ++calls;
    if (!host::on_main_thread()) off_main = true;
  });
  ASSERT_TRUE(subscription);
  auto watcher = first.on_focus_in([&] { ++sentinel; });
  ASSERT_TRUE(watcher);

  // Focus has to leave the window before it can come in again, so the other window is made active
  // first and that is waited for. The rise of `sentinel` then shows that the event arrived.
  auto focus_first = [&] {
    const int before = sentinel;
    EXPECT_TRUE(second.set_focus());
    EXPECT_TRUE(eventually([&] { return on_main([&] {
      return gtk_window_is_active(GTK_WINDOW(app().window("focus-b")->gtk_window())) != 0;
    }); }));
    EXPECT_TRUE(first.set_focus());
    EXPECT_TRUE(eventually([&] { return sentinel > before; }));
  };
  focus_first();
  // At least one and not exactly one: a single change of focus may be reported more than once.
  EXPECT_GE(calls.load(), 1);
  EXPECT_FALSE(off_main.load());

  subscription.value().reset();
  // Read after the drop, so calls made earlier do not count against it.
  const int after_drop = calls;
  focus_first();
  EXPECT_EQ(calls.load(), after_drop) << "a dropped subscription is not called";

  // The window may go first; the subscription is then dropped safely.
  close_and_wait(first);
  close_and_wait(second);
}

TEST(WindowHandle, WebrtcAndMediaStreamsCanBeTurnedOn) {
  const WindowHandle window = open_window("media");
  // Gives WebRTC first and media streams second. The comparisons with 0 turn GLib's integer
  // booleans into bool, to match the pair expected below.
  auto settings = [&] {
    return on_main([&] {
      WebKitSettings* s = webkit_web_view_get_settings(app().window("media")->webview());
      return std::make_pair(webkit_settings_get_enable_webrtc(s) != 0, webkit_settings_get_enable_media_stream(s) != 0);
    });
  };
  // The default of the media stream setting is left unchecked.
  EXPECT_FALSE(settings().first) << "WebRTC is off by default";
  EXPECT_TRUE(window.enable_webrtc_media());
  EXPECT_EQ(settings(), std::make_pair(true, true));
  close_and_wait(window);
}

}  // namespace
}  // namespace window_tests
