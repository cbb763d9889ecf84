// The worker pool's bound, the retirement of idle threads, a thread that
// cannot start, and the pool's end while jobs still run.
#include "host/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace host {
namespace {

using std::chrono::milliseconds;

// Polls every millisecond and tests the condition before the clock, so a condition that already
// holds succeeds even with a zero limit.
template <class Holds>
bool within(milliseconds limit, Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A one-way latch: once open it stays open, so a job that reaches wait() later passes straight
// through.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // The wait ends after ten seconds even if nobody opens the gate, so a test that stops early does
  // not leave a pool thread blocked for good. The caller is not told which of the two happened.
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, milliseconds(10'000), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(WorkerPool, JobsBeyondTheBoundWaitAndIdleThreadsRetire) {
  WorkerPool pool("a test job", {.max_threads = 2, .kept_threads = 0, .idle_timeout = milliseconds(50)});
  // Jobs hold shared copies of the gate and the counter, since a failed ASSERT leaves the test
  // while they may still be running.
  auto gate = std::make_shared<Gate>();
  auto started = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.submit([gate, started] {
      ++*started;
      gate->wait();
    }));
  }
  ASSERT_TRUE(within(milliseconds(5'000), [&] { return started->load() == 2; }));
  // Reaching two does not prove the bound by itself; the pause gives a wrongly started third job
  // time to show up in the counter.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(started->load(), 2);
  EXPECT_EQ(pool.thread_count(), 2u);

  gate->open();
  EXPECT_TRUE(within(milliseconds(5'000), [&] { return started->load() == 3; }));
  // With no kept threads and a 50 ms idle limit, the count has to fall from two to zero once the
  // three jobs are done.
  EXPECT_TRUE(within(milliseconds(5'000), [&] { return pool.thread_count() == 0; }));
}

TEST(WorkerPool, AThreadThatCannotStartFailsThatJobAlone) {
  // No system has room for a stack this large.
  WorkerPool broken("a test job", {.max_threads = 4, .stack_size = std::size_t{1} << 60});
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  // A shared_ptr runs its deleter even for a null pointer, so this one reports when the last copy
  // dies. It is moved into the job, because a copy left here would keep `dropped` false after the
  // job is gone.
  std::shared_ptr<void> on_release(nullptr, [dropped](void*) { *dropped = true; });
  const Status status = broken.submit([ran, on_release = std::move(on_release)] { *ran = true; });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, ErrorKind::Worker);
  EXPECT_TRUE(status.error().message.starts_with("cannot start a thread for a test job: ")) << status.error().message;
  EXPECT_NE(status.error().message.find("(os error "), std::string::npos) << status.error().message;
  EXPECT_TRUE(*dropped);
  EXPECT_FALSE(*ran);
  EXPECT_EQ(broken.thread_count(), 0u);
}

// The pool is destroyed while the gate is still closed, so the first job is running and the
// second, held back by the bound of one thread, is still queued. A destructor that waited for
// running jobs would sit here until the gate's own limit ran out.
TEST(WorkerPool, EndingThePoolDropsQueuedJobsAndLetsRunningOnesFinish) {
  auto gate = std::make_shared<Gate>();
  auto first_started = std::make_shared<std::atomic<bool>>(false);
  auto first_done = std::make_shared<std::atomic<bool>>(false);
  auto second_ran = std::make_shared<std::atomic<bool>>(false);
  auto second_dropped = std::make_shared<std::atomic<bool>>(false);
  {
    WorkerPool pool("a test job", {.max_threads = 1});
    ASSERT_TRUE(pool.submit([=] {
      *first_started = true;
      gate->wait();
      *first_done = true;
    }));
    std::shared_ptr<void> on_release(nullptr, [second_dropped](void*) { *second_dropped = true; });
    ASSERT_TRUE(pool.submit([second_ran, on_release = std::move(on_release)] { *second_ran = true; }));
    // Without this wait the pool could end before the first job had started, and that job might
    // then be dropped as well.
    ASSERT_TRUE(within(milliseconds(5'000), [&] { return first_started->load(); }));
  }
  // Checked before the gate opens, which shows that the drop does not depend on the first job
  // finishing.
  EXPECT_TRUE(*second_dropped);
  gate->open();
  EXPECT_TRUE(within(milliseconds(5'000), [&] { return first_done->load(); }));
  EXPECT_FALSE(*second_ran);
}

}  // namespace
}  // namespace host
