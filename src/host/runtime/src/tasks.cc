#include "host/tasks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace host {
namespace {

// A queue served by threads that start on demand, up to `limit`. The pools
// live as long as the process: threads are detached, never joined, so a
// blocked job cannot hold up the exit.
class Pool {
 public:
  explicit Pool(std::size_t limit) : limit_(limit) {}

  void submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    // Every queued job should have a thread that is free to take it.
    if (queue_.size() > idle_ && threads_ < limit_) {
      ++threads_;
      std::thread([this] { serve(); }).detach();
    }
    ready_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t limit_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

Pool& workers() {
  static Pool* pool = new Pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

Pool& blocking() {
  static Pool* pool = new Pool(64);
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> task) { workers().submit(std::move(task)); }

void spawn_blocking(std::function<void()> work) { blocking().submit(std::move(work)); }

}  // namespace host
