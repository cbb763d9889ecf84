// Handing work to the thread that runs the event loop, and knowing whether
// that loop still runs.
#pragma once

#include "host/job.h"

namespace host {

// Runs `work` on the main thread when its loop next turns. Callable from any
// thread; the work runs exactly once, or never once the loop has ended: then
// it is dropped unrun (destroyed).
void post_to_main(Job work);

// True on the thread that runs the event loop.
bool on_main_thread();

// Called by the thread that ran the loop once the loop has returned: work
// still waiting to run is dropped, and so is any posted later.
void mark_main_loop_ended();

// True once the loop has ended: work for the main thread can never run.
bool main_loop_ended();

}  // namespace host
