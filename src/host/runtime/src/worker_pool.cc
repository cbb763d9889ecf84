// The worker pool: its queue, the threads that serve it, their start on
// demand and their retirement when idle.
#include "host/worker_pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

#include "host/os_error.h"
#include "thread_start.h"

namespace host {

namespace detail {

struct PoolState {
  PoolState(std::string n, PoolLimits l) : name(std::move(n)), limits(l) {}

  const std::string name;
  const PoolLimits limits;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> queue;
  std::size_t threads = 0;  // started and not yet left
  std::size_t idle = 0;     // waiting for a job
  bool closed = false;
};

}  // namespace detail

namespace {

using detail::PoolState;

void run_logged(const std::string& name, Job& job) noexcept {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s failed: unknown exception\n", name.c_str());
  }
}

void serve(const std::shared_ptr<PoolState>& state) {
  PoolState& s = *state;
  std::unique_lock lock(s.mutex);
  for (;;) {
    while (s.queue.empty() && !s.closed) {
      const bool may_retire = s.threads > s.limits.kept_threads;
      ++s.idle;
      bool timed_out = false;
      if (may_retire) {
        timed_out = s.ready.wait_for(lock, s.limits.idle_timeout) == std::cv_status::timeout;
      } else {
        s.ready.wait(lock);
      }
      --s.idle;
      if (timed_out && s.queue.empty() && s.threads > s.limits.kept_threads) {
        --s.threads;
        return;
      }
    }
    if (s.queue.empty()) {  // closed
      --s.threads;
      return;
    }
    Job job = std::move(s.queue.front());
    s.queue.pop_front();
    lock.unlock();
    run_logged(s.name, job);
    job = Job();  // its captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace

WorkerPool::WorkerPool(std::string name, PoolLimits limits)
    : state_(std::make_shared<PoolState>(std::move(name), limits)) {}

WorkerPool::~WorkerPool() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->queue);
  }
  state_->ready.notify_all();
  // `dropped` goes here, outside the lock: a job's captures may do anything.
}

Status WorkerPool::submit(Job job) {
  PoolState& s = *state_;
  if (!job) return Error{"no work was given to the pool for " + s.name, ErrorKind::Worker};
  std::unique_lock lock(s.mutex);
  if (s.closed) return Error{"the pool for " + s.name + " is closed", ErrorKind::Worker};
  s.queue.push_back(std::move(job));
  // Every queued job needs a free thread to take it.
  if (s.queue.size() > s.idle && s.threads < s.limits.max_threads) {
    const int rc = detail::start_detached_thread([state = state_] { serve(state); }, s.limits.stack_size);
    if (rc != 0) {
      Job unrun = std::move(s.queue.back());
      s.queue.pop_back();
      lock.unlock();
      return Error{"cannot start a thread for " + s.name + ": " + os_error_text(rc), ErrorKind::Worker};
    }
    ++s.threads;
    return success();
  }
  lock.unlock();
  s.ready.notify_one();
  return success();
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

}  // namespace host
