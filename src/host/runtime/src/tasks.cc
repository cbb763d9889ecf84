// The runtime's two pools: the task workers and the blocking pool. They live
// as long as the process; their threads are never joined, so a job that is
// still waiting cannot hold up the exit.
#include "host/tasks.h"

#include <algorithm>
#include <thread>

#include "host/worker_pool.h"

namespace host {
namespace {

std::size_t cores() { return std::max(2u, std::thread::hardware_concurrency()); }

// Tasks mostly wait (for blocking work, for the main thread, for a dialog):
// a core's worth of threads stays, more start while tasks wait. The bounds
// only keep a flood of calls from exhausting the process; every task that
// waits in run_blocking also holds one blocking thread.
constexpr std::size_t kTaskThreads = 256;
constexpr std::size_t kBlockingThreads = 512;

WorkerPool& task_pool() {
  static auto* pool = new WorkerPool("a task", {kTaskThreads, cores(), std::chrono::seconds(10)});
  return *pool;
}

WorkerPool& blocking_pool() {
  static auto* pool = new WorkerPool("blocking work", {kBlockingThreads, cores(), std::chrono::seconds(10)});
  return *pool;
}

}  // namespace

Status spawn_task(Job task) { return task_pool().submit(std::move(task)); }

Status spawn_blocking(Job work) { return blocking_pool().submit(std::move(work)); }

}  // namespace host
