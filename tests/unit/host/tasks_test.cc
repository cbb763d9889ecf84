// The task runtime: tasks, blocking work and work for the main thread, how
// their outcomes arrive, and that no waiting task holds back another.
#include "host/tasks.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

unsigned cores() { return std::max(2u, std::thread::hardware_concurrency()); }

// Holds the main context for the test body: this thread is the main thread.
class MainContext {
 public:
  MainContext() : context_(g_main_context_default()) { acquired_ = g_main_context_acquire(context_) != 0; }
  ~MainContext() {
    if (acquired_) g_main_context_release(context_);
  }
  bool acquired() const { return acquired_; }
  // Turns the loop until `done` holds or `limit` passes.
  template <class Done>
  bool iterate_until(Done done, milliseconds limit = milliseconds(10'000)) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
      if (!g_main_context_iteration(context_, FALSE)) std::this_thread::sleep_for(milliseconds(1));
    }
    return done();
  }

 private:
  GMainContext* context_;
  bool acquired_ = false;
};

// A gate that waiters pass once it is opened, or after `limit`.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool wait(milliseconds limit) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Spawns a task that does nothing and answers how long it took to start.
milliseconds no_op_task_delay() {
  auto ran = std::make_shared<Gate>();
  const auto spawned = Clock::now();
  auto started = std::make_shared<std::atomic<Clock::rep>>(0);
  EXPECT_TRUE(spawn_task([ran, started] {
    started->store(Clock::now().time_since_epoch().count());
    ran->open();
  }));
  if (!ran->wait(milliseconds(5'000))) return milliseconds(5'000);
  return std::chrono::duration_cast<milliseconds>(Clock::time_point(Clock::duration(started->load())) - spawned);
}

// Generous: the runtime answers in well under a millisecond.
constexpr milliseconds kPromptly{200};

TEST(Tasks, TaskWaitsForBlockingWorkAndForTheMainThread) {
  MainContext main;
  ASSERT_TRUE(main.acquired());
  const auto main_id = std::this_thread::get_id();

  std::atomic<bool> done{false};
  std::thread::id blocking_id;
  std::thread::id main_work_id;
  int total = 0;
  ASSERT_TRUE(spawn_task([&] {
    const Result<int> a = run_blocking([&] {
      blocking_id = std::this_thread::get_id();
      return 20;
    });
    const Result<int> b = run_on_main([&] {
      main_work_id = std::this_thread::get_id();
      return 22;
    });
    total = a.value() + b.value();
    done = true;
    g_main_context_wakeup(nullptr);
  }));
  ASSERT_TRUE(main.iterate_until([&] { return done.load(); }));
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
    ASSERT_TRUE(spawn_blocking([&] {
      ++arrived;
      const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
      while (arrived < kJobs && g_get_monotonic_time() < deadline) std::this_thread::yield();
      ++finished;
    }));
  }
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (finished < kJobs && g_get_monotonic_time() < deadline) std::this_thread::yield();
  EXPECT_EQ(arrived.load(), kJobs);
  EXPECT_EQ(finished.load(), kJobs);
}

TEST(Tasks, TasksWaitingForBlockingWorkHoldBackNoOtherTask) {
  // As many tasks as cores, each waiting (up to 2 s) in blocking work.
  const unsigned n = cores();
  Gate release;
  std::atomic<unsigned> waiting{0};
  std::atomic<unsigned> finished{0};
  for (unsigned i = 0; i < n; ++i) {
    ASSERT_TRUE(spawn_task([&] {
      const Status waited = run_blocking([&] {
        ++waiting;
        release.wait(milliseconds(2'000));
      });
      EXPECT_TRUE(waited);
      ++finished;
    }));
  }
  while (waiting < n) std::this_thread::sleep_for(milliseconds(1));

  const milliseconds delay = no_op_task_delay();
  EXPECT_LT(delay, kPromptly);
  release.open();
  const auto deadline = Clock::now() + milliseconds(10'000);
  while (finished < n && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(finished.load(), n);
}

TEST(Tasks, TasksWaitingForTheMainThreadHoldBackNoOtherTask) {
  MainContext main;
  ASSERT_TRUE(main.acquired());
  const auto main_id = std::this_thread::get_id();
  const unsigned n = cores();
  std::atomic<unsigned> asking{0};
  std::atomic<unsigned> answered{0};
  for (unsigned i = 0; i < n; ++i) {
    ASSERT_TRUE(spawn_task([&] {
      ++asking;
      const Result<std::thread::id> ran_on = run_on_main([] { return std::this_thread::get_id(); });
      EXPECT_TRUE(ran_on && ran_on.value() == main_id);
      ++answered;
      g_main_context_wakeup(nullptr);
    }));
  }
  // The loop does not turn yet: every one of them waits for it.
  while (asking < n) std::this_thread::sleep_for(milliseconds(1));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(answered.load(), 0u);

  const milliseconds delay = no_op_task_delay();
  EXPECT_LT(delay, kPromptly);
  EXPECT_TRUE(main.iterate_until([&] { return answered == n; }));
}

TEST(Tasks, WorkThatThrowsAnswersAnErrorAndThePoolsKeepWorking) {
  const Result<int> runtime_error = run_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
  ASSERT_FALSE(runtime_error);
  EXPECT_EQ(runtime_error.error().kind, ErrorKind::Worker);
  EXPECT_EQ(runtime_error.error().message, "the work failed: disk on fire");

  const Status anything = run_blocking([] { throw 7; });
  ASSERT_FALSE(anything);
  EXPECT_EQ(anything.error().kind, ErrorKind::Worker);

  const Result<int> after = run_blocking([] { return 5; });
  ASSERT_TRUE(after);
  EXPECT_EQ(after.value(), 5);

  // A task body that throws is logged; the next task runs all the same. The
  // body's captures go only after the log line is written.
  testing::internal::CaptureStderr();
  auto gone = std::make_shared<Gate>();
  std::shared_ptr<void> on_release(nullptr, [gone](void*) { gone->open(); });
  ASSERT_TRUE(spawn_task([on_release = std::move(on_release)] { throw std::runtime_error("task blew up"); }));
  ASSERT_TRUE(gone->wait(milliseconds(5'000)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a task failed: task blew up\n");
  EXPECT_LT(no_op_task_delay(), kPromptly);
}

TEST(Tasks, OutcomesAreFlattened) {
  static_assert(std::is_same_v<decltype(run_blocking([] {})), Status>);
  static_assert(std::is_same_v<decltype(run_blocking([] { return 1; })), Result<int>>);
  static_assert(std::is_same_v<decltype(run_blocking([] { return Result<int>(1); })), Result<int>>);
  static_assert(std::is_same_v<decltype(run_blocking([] { return success(); })), Status>);
  static_assert(std::is_same_v<decltype(run_on_main([] { return Result<int>(1); })), Result<int>>);

  const Result<int> refused = run_blocking([]() -> Result<int> { return Error{"held elsewhere", ErrorKind::Busy}; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Busy);
  EXPECT_EQ(refused.error().message, "held elsewhere");

  const Status failed = run_blocking([]() -> Status { return Error{"no", ErrorKind::Refused}; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Refused);

  EXPECT_TRUE(run_blocking([] { return success(); }));

  // What the work returns may be move-only.
  Result<std::unique_ptr<int>> owned = run_blocking([] { return std::make_unique<int>(3); });
  ASSERT_TRUE(owned);
  EXPECT_EQ(*owned.value(), 3);
}

TEST(Tasks, OnTheMainThreadWorkRunsInlineWithoutWaiting) {
  MainContext main;
  ASSERT_TRUE(main.acquired());
  const auto main_id = std::this_thread::get_id();
  // Neither turns the loop nor waits for another thread.
  const Result<std::thread::id> on_main = run_on_main([] { return std::this_thread::get_id(); });
  ASSERT_TRUE(on_main);
  EXPECT_EQ(on_main.value(), main_id);
  const Result<std::thread::id> blocking = run_blocking([] { return std::this_thread::get_id(); });
  ASSERT_TRUE(blocking);
  EXPECT_EQ(blocking.value(), main_id);

  const Result<int> thrown = run_on_main([]() -> int { throw std::runtime_error("inline"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, ErrorKind::Worker);
}

// The loop's end is for good, so it is tried in a process of its own. Answers
// what went wrong, or nothing.
std::string after_the_loop_ended() {
  std::string failures;
  auto expect = [&](bool holds, const char* what) {
    if (!holds) failures.append(what).append("; ");
  };
  // A task already waiting for the main thread when the loop ends.
  std::mutex mutex;
  std::condition_variable changed;
  bool asking = false;
  std::optional<Status> waiting_answer;
  expect(static_cast<bool>(spawn_task([&] {
           {
             std::lock_guard lock(mutex);
             asking = true;
           }
           changed.notify_all();
           Status answer = run_on_main([] {});
           std::lock_guard lock(mutex);
           waiting_answer = std::move(answer);
           changed.notify_all();
         })),
         "task accepted");
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return asking; });
  }
  std::this_thread::sleep_for(milliseconds(50));  // into its wait
  mark_main_loop_ended();
  {
    std::unique_lock lock(mutex);
    expect(changed.wait_for(lock, milliseconds(5'000), [&] { return waiting_answer.has_value(); }),
           "the waiting task is answered");
    expect(waiting_answer && !*waiting_answer && waiting_answer->error().kind == ErrorKind::Gone,
           "the waiting task hears Gone");
  }
  expect(main_loop_ended(), "main_loop_ended");

  // Asking afterwards answers at once, from a task and on the thread that
  // ran the loop alike.
  const Result<Result<int>> from_task = [] {
    auto slot = std::make_shared<detail::Slot<Result<int>>>();
    const Status accepted = spawn_task([slot] { slot->fill(run_on_main([] { return 1; })); });
    if (!accepted) return Result<Result<int>>(accepted.error());
    return Result<Result<int>>(slot->take());
  }();
  expect(from_task && !from_task.value() && from_task.value().error().kind == ErrorKind::Gone &&
             from_task.value().error().message == "the main loop has ended",
         "a later task hears Gone");
  {
    MainContext main;
    bool ran = false;
    const Status inline_answer = run_on_main([&] { ran = true; });
    expect(!inline_answer && inline_answer.error().kind == ErrorKind::Gone && !ran, "the main thread hears Gone");
  }

  // Work posted now is dropped unrun, not kept for ever.
  bool ran = false;
  bool dropped = false;
  std::shared_ptr<void> on_release(nullptr, [&](void*) { dropped = true; });
  post_to_main([&ran, on_release = std::move(on_release)] { ran = true; });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  expect(dropped && !ran, "posted work is dropped");
  return failures;
}

TEST(TasksDeathTest, AfterTheLoopEndedWorkForTheMainThreadAnswersGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failures = after_the_loop_ended();
        std::fprintf(stderr, "%s", failures.c_str());
        std::exit(failures.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace host
