// Starts the application on the main thread and runs the tests on a worker,
// which reaches the windows the way command tasks do.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <future>
#include <thread>
#include <vector>

#include "host/gobject.h"
#include "host/tasks.h"
#include "host/window.h"
#include "window_test_app.h"

namespace window_tests {
namespace {

// Borrowed pointer: `app` in main() owns the object. app() dereferences it unchecked, so it may be
// called only once main() has stored the pointer.
host::App* running_app = nullptr;

const char* const kPages[][2] = {
    {"/index.html", "<!doctype html><html><head><title>index</title></head><body><p>index</p></body></html>"},
    {"/other.html", "<!doctype html><html><head><title>other</title></head><body><p>other</p></body></html>"},
};

// A deque keeps references to its elements valid across push_back, so bytes borrowed for the first
// page stay in place while the second is added.
host::AssetTable test_pages() {
  // The table borrows the compressed bytes: they live as long as the process.
  static std::deque<std::vector<unsigned char>> compressed;
  host::AssetTable table;
  for (const auto& [path, html] : kPages) {
    const std::string text(html);
    // The buffer starts at the worst-case size. `size` goes into the encoder as the capacity and
    // comes back as the length really written.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
      std::abort();
    }
    // Trim before the table borrows the bytes, otherwise the unused tail of the buffer would count
    // as part of the page.
    out.resize(size);
    compressed.push_back(std::move(out));
    table.add(path, compressed.back());
  }
  return table;
}

}  // namespace

host::App& app() { return *running_app; }

// A failed creation is recorded but does not stop the helper: it still polls for the page until
// the limit and then returns a handle to a window that may not exist.
host::WindowHandle open_window(const std::string& label, const std::string& page) {
  host::WindowOptions options;
  options.label = label;
  options.address = host::WindowAddress::app_page(page);
  options.inner_size = {320, 240};
  // The lambda captures locals by reference, which works because the call hands back the Status
  // that the lambda itself produces.
  const host::Status made = host::run_on_main([&]() -> host::Status {
    auto window = app().create_window(options);
    if (!window) return window.error();
    return host::success();
  });
  EXPECT_TRUE(made) << made.error().message;
  host::WindowHandle handle(app(), label);
  EXPECT_TRUE(wait_loaded(handle, host::local_page_url(page))) << label;
  return handle;
}

// Blocks the calling thread until the main loop has delivered the script's result. Calling it on
// the main thread would hang, since get() would hold up the very loop that has to run the
// callback. A body without a return statement yields the text "undefined".
host::Result<std::string> run_script(const host::WindowHandle& window, const std::string& body) {
  // Shared, because the posted task and the WebKit callback each need the promise, and it must
  // outlive get(), which can return while set_value is still finishing on the main thread.
  auto answer = std::make_shared<std::promise<host::Result<std::string>>>();
  auto future = answer->get_future();
  host::post_to_main([&, answer] {
    host::Window* target = app().window(window.label());
    if (!target || !target->webview()) {
      answer->set_value(host::Error{"no such window"});
      return;
    }
    // The C callback gets a single untyped pointer, so a heap-allocated shared_ptr carries the
    // reference across. The callback takes it back into a unique_ptr, which frees it on both of
    // its exits.
    auto* pending = new std::shared_ptr<std::promise<host::Result<std::string>>>(answer);
    webkit_web_view_call_async_javascript_function(
        target->webview(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::shared_ptr<std::promise<host::Result<std::string>>>> promise(
              static_cast<std::shared_ptr<std::promise<host::Result<std::string>>>*>(data));
          GError* raw_error = nullptr;
          host::GRef<JSCValue> value = host::GRef<JSCValue>::adopt(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
          const host::GErrorPtr error(raw_error);
          // A null value means the script threw, its promise was rejected or the call failed. The
          // GError is checked too, so that a missing one still gives a message.
          if (!value) {
            (*promise)->set_value(host::Error{error ? error->message : "no value"});
            return;
          }
          const host::GCharPtr text(jsc_value_to_string(value.get()));
          (*promise)->set_value(std::string(text ? text.get() : ""));
        },
        pending);
  });
  return future.get();
}

// The condition is tested before the clock, so it runs at least once even with a zero limit, and
// once more after the last sleep. Time spent inside `done` itself is not cut short.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Address and ready state are read in one script so that both describe the same document;
// otherwise "complete" could belong to the page being left. A script error during navigation
// counts as not loaded yet, and the polling goes on.
bool wait_loaded(const host::WindowHandle& window, const std::string& url) {
  return eventually([&] {
    const auto state = run_script(window, "return location.href + ' ' + document.readyState;");
    return state && state.value() == url + " complete";
  });
}

}  // namespace window_tests

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  host::App::Parts parts;
  parts.context.settings.identifier = "io.webhost.window-tests";
  parts.context.assets = window_tests::test_pages();
  parts.setup = [](host::App& app) -> host::Status {
    // A hidden window keeps the loop running while the tests open and close theirs.
    host::WindowOptions keeper;
    keeper.label = "keeper";
    keeper.visible = false;
    keeper.address = host::WindowAddress::external("about:blank");
    auto made = app.create_window(keeper);
    if (!made) return made.error();
    // The tests block on work done by the main loop, so they need a thread of their own, and
    // waiting for it here would stall that loop. The thread is therefore detached, and the test
    // result reaches the application through request_exit.
    std::thread([&app] { app.request_exit(RUN_ALL_TESTS()); }).detach();
    return host::success();
  };
  auto app = host::App::build(std::move(parts));
  if (!app) {
    std::fprintf(stderr, "cannot start the application: %s\n", app.error().message.c_str());
    return 1;
  }
  window_tests::running_app = app.value().get();
  app.value()->run();
}
