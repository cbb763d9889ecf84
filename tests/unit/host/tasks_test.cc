#include "host/tasks.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace host {
namespace {

TEST(Tasks, TaskWaitsForBlockingWorkAndForTheMainThread) {
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));
  const auto main_id = std::this_thread::get_id();

  std::atomic<bool> done{false};
  std::thread::id blocking_id;
  std::thread::id main_work_id;
  int total = 0;
  spawn_task([&] {
    const int a = run_blocking([&] {
      blocking_id = std::this_thread::get_id();
      return 20;
    });
    const int b = run_on_main([&] {
      main_work_id = std::this_thread::get_id();
      return 22;
    });
    total = a + b;
    done = true;
    g_main_context_wakeup(context);
  });
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(context, TRUE);
  g_main_context_release(context);

  ASSERT_TRUE(done);
  EXPECT_EQ(total, 42);
  EXPECT_EQ(main_work_id, main_id);
  EXPECT_NE(blocking_id, main_id);
}

TEST(Tasks, ManyBlockingJobsThatWaitForEachOtherAllRun) {
  // Each job waits for the next one: the pool must grow rather than queue them
  // behind each other.
  constexpr int kJobs = 16;
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < kJobs; ++i) {
    spawn_blocking([&] {
      ++arrived;
      const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
      while (arrived < kJobs && g_get_monotonic_time() < deadline) std::this_thread::yield();
      ++finished;
    });
  }
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (finished < kJobs && g_get_monotonic_time() < deadline) std::this_thread::yield();
  EXPECT_EQ(arrived.load(), kJobs);
  EXPECT_EQ(finished.load(), kJobs);
}

}  // namespace
}  // namespace host
