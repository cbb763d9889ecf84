// A pool of threads serving one queue of jobs. A job that finds no free
// thread gets a new one, up to a bound; threads above the kept number leave
// after a while without work. Waiting jobs therefore never hold back others
// until the bound is reached.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "host/job.h"
#include "host/result.h"

namespace host {

namespace detail {
struct PoolState;
}

struct PoolLimits {
  std::size_t max_threads = 64;   // beyond this, jobs wait in the queue
  std::size_t kept_threads = 0;   // idle threads up to this number stay
  std::chrono::milliseconds idle_timeout{10'000};  // before an idle thread above that leaves
  std::size_t stack_size = 0;     // bytes per thread; 0 for the system's default
};

class WorkerPool {
 public:
  // `name` says what the jobs are, for log lines: "a task failed: ...".
  WorkerPool(std::string name, PoolLimits limits);
  // Drops the queued jobs unrun; running ones finish on their threads, which
  // then leave. Nothing waits for them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`, starting a thread for it when none is free. An error of
  // kind Worker, with the job dropped unrun, when the thread it needed could
  // not be started. A job that throws is logged on stderr.
  Status submit(Job job);

  // The threads alive now, busy or idle.
  std::size_t thread_count() const;

 private:
  std::shared_ptr<detail::PoolState> state_;
};

}  // namespace host
