#include "signin_log.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace shell_signin {
namespace {

// Writes everything or gives up; an interrupted write is retried.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A write to a pipe nobody reads raises SIGPIPE, which would end the
// process: it is blocked for this thread while writing, and a SIGPIPE that
// the write raised is taken off the thread before it is unblocked.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
  }
  ~SigpipeBlocked() {
    if (!blocked_) return;
    if (!already_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool blocked_ = false;
  bool already_pending_ = false;
};

}  // namespace

std::string signin_log_line(std::string_view text) {
  std::string line = "[morva-signin] ";
  line += text;
  line += '\n';
  return line;
}

void log_signin(std::string_view text) {
  const std::string line = signin_log_line(text);
  const int saved_errno = errno;
  {
    const SigpipeBlocked guard;
    write_all(STDERR_FILENO, line);
  }
  errno = saved_errno;
}

}  // namespace shell_signin
