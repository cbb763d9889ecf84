// Child processes through posix_spawn: the argument and environment arrays,
// the standard streams, no inherited descriptors, and the waits.
#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/os_error.h"
#include "reaper.h"

extern char** environ;

namespace host {
namespace {

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Error invalid(std::string message) { return Error{std::move(message), ErrorKind::InvalidArgs}; }

// What execve takes, built from a spec; the arrays point into the strings.
class Arrays {
 public:
  static Result<Arrays> build(const ProcessSpec& spec) {
    if (spec.program.empty() || has_nul(spec.program)) return invalid("the program name is empty or holds a NUL");
    Arrays arrays;
    arrays.args_.push_back(spec.program);
    for (const std::string& arg : spec.args) {
      if (has_nul(arg)) return invalid("a program argument holds a NUL");
      arrays.args_.push_back(arg);
    }
    for (char** entry = environ; entry && *entry; ++entry) arrays.env_.emplace_back(*entry);
    for (const EnvChange& change : spec.env) {
      if (change.name.empty() || change.name.find('=') != std::string::npos || has_nul(change.name) ||
          (change.value && has_nul(*change.value))) {
        return invalid("bad environment variable name or value");
      }
      std::erase_if(arrays.env_, [&](const std::string& entry) {
        return entry.size() > change.name.size() && entry[change.name.size()] == '=' &&
               entry.compare(0, change.name.size(), change.name) == 0;
      });
      if (change.value) arrays.env_.push_back(change.name + "=" + *change.value);
    }
    return arrays;
  }

  // Valid while this object lives and is not changed.
  std::vector<char*> argv() { return pointers(args_); }
  std::vector<char*> envp() { return pointers(env_); }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
  }

  std::vector<std::string> args_;
  std::vector<std::string> env_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

Result<pid_t> spawn(const ProcessSpec& spec) {
  auto arrays = Arrays::build(spec);
  if (!arrays) return arrays.error();

  FileActions actions;
  int rc = 0;
  if (spec.input == Stream::Null) rc = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0 && spec.output == Stream::Null) {
    rc = posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0 && spec.errors == Stream::Null) {
    rc = posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  // No descriptor of ours reaches the child, close-on-exec or not.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (rc != 0) return os_error(rc);

  // The calling thread may block signals (threads started from a GLib
  // thread inherit its full mask); the program starts with none blocked.
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  rc = posix_spawnattr_setsigmask(attributes.get(), &none);
  if (rc == 0) rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK);
  if (rc != 0) return os_error(rc);

  auto argv = arrays->argv();
  auto envp = arrays->envp();
  pid_t pid = 0;
  // Searches PATH only for a name without a slash, and never hands a file
  // that is not a program to a shell.
  rc = posix_spawnp(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (rc != 0) return os_error(rc);
  return pid;
}

}  // namespace

Result<int> start_process(const ProcessSpec& spec) {
  // Before the start: a child nobody would reap is not started at all.
  if (Status reaper = detail::start_reaper(); !reaper) return reaper.error();
  auto pid = spawn(spec);
  if (!pid) return pid.error();
  detail::reap_in_background(pid.value());
  return static_cast<int>(pid.value());
}

Result<ExitStatus> run_process(const ProcessSpec& spec) {
  auto pid = spawn(spec);
  if (!pid) return pid.error();
  int status = 0;
  while (waitpid(pid.value(), &status, 0) < 0) {
    if (errno != EINTR) return os_error(errno);
  }
  if (WIFSIGNALED(status)) return ExitStatus{0, WTERMSIG(status)};
  return ExitStatus{WEXITSTATUS(status), 0};
}

}  // namespace host
