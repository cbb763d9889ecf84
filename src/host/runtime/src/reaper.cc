// The reaper: one thread that waits, through a pidfd for each child, for the
// children started in the background and reaps exactly those, by pid. It
// never waits for any child (no waitpid(-1)) and installs no SIGCHLD
// handler, so children that others started keep their exit status.
#include "reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/os_error.h"
#include "thread_start.h"

namespace host::detail {
namespace {

struct Child {
  pid_t pid;
  int pidfd;  // -1 when none could be had: then the child is polled for
};

// How often children without a pidfd are looked at.
constexpr int kPollMilliseconds = 100;

class Reaper {
 public:
  explicit Reaper(int wake_fd) : wake_fd_(wake_fd) {}

  void add(pid_t pid) {
    // The pid stays ours until we reap it, so the pidfd cannot name another.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    {
      std::lock_guard lock(mutex_);
      added_.push_back(Child{pid, pidfd});
    }
    const std::uint64_t one = 1;
    while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  [[noreturn]] void run() {
    std::vector<Child> children;
    std::vector<pollfd> fds;          // fds[0] is the wake-up
    std::vector<std::size_t> owners;  // fds[k + 1] belongs to children[owners[k]]
    std::vector<bool> due;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        children.insert(children.end(), added_.begin(), added_.end());
        added_.clear();
      }
      fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
      owners.clear();
      due.assign(children.size(), false);
      bool polled = false;
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].pidfd < 0) {
          due[i] = polled = true;
          continue;
        }
        fds.push_back(pollfd{children[i].pidfd, POLLIN, 0});
        owners.push_back(i);
      }
      if (poll(fds.data(), fds.size(), polled ? kPollMilliseconds : -1) < 0) {
        if (errno == EINTR) continue;
        // Cannot watch them: look at every child, now and then.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        due.assign(children.size(), true);
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!read(wake_fd_, &count, sizeof count);
      }
      for (std::size_t k = 0; k < owners.size(); ++k) {
        if (fds[k + 1].revents != 0) due[owners[k]] = true;
      }
      std::size_t kept = 0;
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (!due[i] || !reaped(children[i])) children[kept++] = children[i];
      }
      children.resize(kept);
    }
  }

 private:
  // Reaps `child` when it has ended; true once it is no longer ours to wait for.
  static bool reaped(const Child& child) {
    int status = 0;
    const pid_t result = waitpid(child.pid, &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR)) return false;
    if (child.pidfd >= 0) close(child.pidfd);
    return true;
  }

  const int wake_fd_;
  std::mutex mutex_;
  std::vector<Child> added_;
};

std::mutex reaper_mutex;
Reaper* reaper = nullptr;  // lives as long as the process once started

}  // namespace

Status start_reaper() {
  std::lock_guard lock(reaper_mutex);
  if (reaper) return success();
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return os_error(errno);
  auto* started = new Reaper(wake_fd);
  const int rc = start_detached_thread([started] { started->run(); });
  if (rc != 0) {
    delete started;
    close(wake_fd);
    return Error{"cannot start the thread that reaps child processes: " + os_error_text(rc), ErrorKind::Worker};
  }
  reaper = started;
  return success();
}

void reap_in_background(pid_t pid) {
  Reaper* current = nullptr;
  {
    std::lock_guard lock(reaper_mutex);
    current = reaper;
  }
  current->add(pid);
}

}  // namespace host::detail
