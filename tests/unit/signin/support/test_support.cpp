#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace signin_test {
namespace {

std::vector<char*> to_argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits for `pid` up to `timeout`; the exit status, or nullopt when still running.
std::optional<int> wait_bounded(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/signin-test.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

int run_process(const std::vector<std::string>& argv, const std::string& input,
                std::chrono::seconds timeout, std::string* output) {
  int in_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
  // Output goes to a file so that a chatty child never blocks on a full pipe.
  char out_name[] = "/tmp/signin-test-out.XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  if (out_fd < 0) return -1;
  ::unlink(out_name);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_fd, 1);
    auto args = to_argv(argv);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  (void)!::write(in_pipe[1], input.data(), input.size());
  ::close(in_pipe[1]);
  const auto status = wait_bounded(pid, timeout);
  if (output != nullptr) {
    output->clear();
    char buffer[4096];
    ssize_t got = 0;
    ::lseek(out_fd, 0, SEEK_SET);
    while ((got = ::read(out_fd, buffer, sizeof buffer)) > 0) {
      output->append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(out_fd);
  if (status) return *status;
  ::kill(pid, SIGKILL);
  (void)wait_bounded(pid, std::chrono::seconds(5));
  return -1;
}

pid_t spawn_process(const std::vector<std::string>& argv, const std::filesystem::path& log_file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int log_fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log_fd >= 0) {
      ::dup2(log_fd, 1);
      ::dup2(log_fd, 2);
    }
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    auto args = to_argv(argv);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void kill_process(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (wait_bounded(pid, std::chrono::seconds(5))) return;
  ::kill(pid, SIGKILL);
  (void)wait_bounded(pid, std::chrono::seconds(5));
}

bool has_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void set_mtime_offset(const std::filesystem::path& path, std::chrono::seconds offset) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  times[1].tv_sec += static_cast<time_t>(offset.count());
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed");
  }
}

}  // namespace signin_test
