// The task runtime: command bodies run as tasks on worker threads, their
// blocking work on a blocking pool, and window work goes back to the main
// thread. A task that waits holds back no other task: both pools start a
// thread for a job that finds none free, up to a high bound.
#pragma once

#include <utility>

#include "host/hand_off.h"
#include "host/job.h"
#include "host/main_thread.h"
#include "host/result.h"

namespace host {

// Runs `task` on a worker thread. An error of kind Worker when it could not
// be handed over (it is dropped unrun then). A task that throws is logged on
// stderr.
Status spawn_task(Job task);

// Runs `work` on the blocking pool, like spawn_task.
Status spawn_blocking(Job work);

// Runs `work` on the blocking pool and waits for its outcome: Status for work
// returning nothing, Result<T> for work returning T or Result<T>. Work that
// throws, or that could not be handed over, answers an error of kind Worker.
// On the main thread the work runs at once: it never waits for other threads.
template <class F>
detail::Outcome<F> run_blocking(F work) {
  if (on_main_thread()) return detail::call_caught(work);
  return detail::hand_off_and_wait(
      std::move(work), [](Job job) { return spawn_blocking(std::move(job)); },
      Error{"the blocking work was dropped", ErrorKind::Worker});
}

// Runs `work` on the main thread and waits for its outcome, as run_blocking
// does; runs it at once when called there. Once the main loop has ended the
// answer is an error of kind Gone, also for a caller that was waiting.
template <class F>
detail::Outcome<F> run_on_main(F work) {
  if (main_loop_ended()) return Error{"the main loop has ended", ErrorKind::Gone};
  if (on_main_thread()) return detail::call_caught(work);
  return detail::hand_off_and_wait(
      std::move(work),
      [](Job job) {
        post_to_main(std::move(job));
        return success();
      },
      Error{"the main loop has ended", ErrorKind::Gone});
}

}  // namespace host
