// Handing work to the thread that runs the event loop.
#pragma once

#include <functional>

namespace host {

// Runs `work` on the main thread when its loop next turns. Callable from any
// thread; the work runs exactly once unless the loop has ended.
void post_to_main(std::function<void()> work);

// True on the thread that runs the event loop.
bool on_main_thread();

}  // namespace host
