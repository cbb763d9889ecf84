// The task runtime: command bodies run on worker threads, their blocking
// work on a blocking pool, and window work goes back to the main thread.
#pragma once

#include <functional>
#include <future>
#include <type_traits>
#include <utility>

#include "host/main_thread.h"

namespace host {

// Runs `task` on one of the runtime's worker threads.
void spawn_task(std::function<void()> task);

// Runs `work` on the blocking pool, which grows for work that waits.
void spawn_blocking(std::function<void()> work);

namespace detail {

// Hands `work` to `submit` and waits for its result.
template <class Submit, class F>
auto hand_off_and_wait(Submit submit, F work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  submit([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  return future.get();
}

}  // namespace detail

// Runs `work` on the blocking pool and waits for its result. For tasks.
template <class F>
auto run_blocking(F work) -> std::invoke_result_t<F> {
  return detail::hand_off_and_wait(spawn_blocking, std::move(work));
}

// Runs `work` on the main thread and waits for its result; runs it at once
// when called there. The main thread itself never waits for other threads.
template <class F>
auto run_on_main(F work) -> std::invoke_result_t<F> {
  if (on_main_thread()) return work();
  return detail::hand_off_and_wait(post_to_main, std::move(work));
}

}  // namespace host
