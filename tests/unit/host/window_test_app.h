// The running application the window tests drive: its event loop owns the
// main thread, and the tests run on a worker thread of their own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/app.h"
#include "host/result.h"
#include "host/window_handle.h"

namespace window_tests {

host::App& app();

// Opens a window on one of the test pages ("index.html", "other.html") and
// waits until the page has loaded.
host::WindowHandle open_window(const std::string& label, const std::string& page = "index.html");

// Runs `body` as an async function in the window's page and gives its value
// as text (a thrown error or rejection is an error).
host::Result<std::string> run_script(const host::WindowHandle& window, const std::string& body);

// Waits until the window shows `url`, fully loaded.
bool wait_loaded(const host::WindowHandle& window, const std::string& url);

// Polls `done` until it is true or the time is up.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15));

}  // namespace window_tests
