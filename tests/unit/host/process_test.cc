// Child processes: the argument list and environment they get, their
// standard streams and descriptors, exit statuses, start failures and the
// reaping of background children.
#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The environment test builds its expected list from this, and the last test hands it to
// posix_spawnp.
extern char** environ;

namespace host {
namespace {

using std::chrono::milliseconds;

// A folder of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/mv-process-test-XXXXXX";
    // mkdtemp replaces the X's inside `name` itself, which is why that is a writable array and why
    // it holds the folder's path afterwards. On failure the path stays empty.
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    // An empty path means no folder was made, so there is nothing to remove.
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the test child reports about itself.
struct Report {
  std::vector<std::string> args;  // argv[0] first
  std::vector<std::string> env;
  std::vector<int> fds;
  std::string streams[3];  // where fds 0, 1 and 2 lead
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records end in a NUL, so a value may be empty or hold newlines. For example, "arg:-x" NUL "fd:2"
// NUL gives args {"-x"} and fds {2}. Text after the last NUL is ignored.
Report parse(const std::string& text) {
  Report report;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string record = text.substr(start, end - start);
    // The split is at the first colon, since a value may hold more of them:
    // "env:PATH=/bin:/usr/bin" gives the kind "env" and the value "PATH=/bin:/usr/bin".
    const std::size_t colon = record.find(':');
    const std::string kind = record.substr(0, colon);
    const std::string value = record.substr(colon + 1);
    if (kind == "arg") report.args.push_back(value);
    if (kind == "env") report.env.push_back(value);
    if (kind == "fd") report.fds.push_back(std::stoi(value));
    // The fourth character is the index: "std1" gives '1' - '0' = 1, so its value lands in
    // streams[1].
    if (kind.size() == 4 && kind.starts_with("std")) report.streams[kind[3] - '0'] = value;
  }
  // readdir promises no order, and the descriptor test compares with a sorted list.
  std::sort(report.fds.begin(), report.fds.end());
  return report;
}

// Runs the test child with `spec`'s arguments, environment and streams.
Report run_child(ProcessSpec spec) {
  TempDir dir;
  const std::string report = dir.path() + "/report";
  spec.program = MV_PROCESS_CHILD;
  spec.env.push_back(EnvChange::set("MV_CHILD_REPORT", report));
  const Result<ExitStatus> status = run_process(spec);
  EXPECT_TRUE(status) << (status ? "" : status.error().message);
  if (status) {
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(status->signal, 0);
  }
  return parse(slurp(report));
}

// Uses the same link and the same word "closed" as the child's report, so the two can be compared
// as text. readlink adds no NUL; the zeroed buffer and the byte held back supply it.
std::string fd_target(int fd) {
  char target[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
  return size < 0 ? "closed" : target;
}

// Our children, whatever their state, found through their parent pid.
std::vector<pid_t> our_children() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    // atoi gives 0 for names such as "self" or "meminfo", which leaves the process folders.
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ")", so the fields are
    // read from the last ")". From "12 (a) b) S 7" the rest is " S 7": state "S", parent 7. A
    // process that vanished meanwhile gives empty text and is skipped.
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// Counts every child of this process, including one left behind by an earlier test. Returns as
// soon as none is left.
bool no_children_within(milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!our_children().empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

TEST(Process, ArgumentsArriveExactly) {
  // A shell in between would expand $HOME, the backquotes and the star, and a joined command line
  // would lose the empty argument and the word boundaries.
  const std::vector<std::string> args = {
      "-", "two words", "\"double\" and 'single' quotes", "", "ünïcødé ✓ فارسی", "$HOME `id` *", "--", "-x"};
  const Report report = run_child({.args = args});
  // The extra one is argv[0], which is compared on its own below.
  ASSERT_EQ(report.args.size(), args.size() + 1);
  EXPECT_EQ(report.args[0], MV_PROCESS_CHILD);
  EXPECT_EQ(std::vector<std::string>(report.args.begin() + 1, report.args.end()), args);
}

TEST(Process, EnvironmentChangesApplyAndTheRestPassesUnchanged) {
  setenv("MV_TEST_CHANGED", "old", 1);
  setenv("MV_TEST_REMOVED", "doomed", 1);
  setenv("MV_TEST_KEPT", "as it was", 1);
  const std::vector<EnvChange> changes = {EnvChange::set("MV_TEST_CHANGED", "new = value"),
                                          EnvChange::remove("MV_TEST_REMOVED"),
                                          EnvChange::set("MV_TEST_ADDED", ""),
                                          EnvChange::remove("MV_TEST_NEVER_SET")};
  // Built after the setenv calls, so MV_TEST_KEPT is in it along with everything else this process
  // was started with.
  std::vector<std::string> expected;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // The "=" is part of the match, so a longer name with the same beginning stays in the list.
    if (!text.starts_with("MV_TEST_CHANGED=") && !text.starts_with("MV_TEST_REMOVED=")) expected.push_back(text);
  }
  const Report report = run_child({.env = changes});
  expected.push_back("MV_TEST_CHANGED=new = value");
  // Setting an empty value differs from removing: the entry must still be there. MV_TEST_NEVER_SET
  // adds no entry, as removing an absent name changes nothing.
  expected.push_back("MV_TEST_ADDED=");
  expected.push_back("MV_CHILD_REPORT=" + std::string());  // its value is the child's own; compared below
  std::vector<std::string> got = report.env;
  // run_child picks the report's path, which is unknown here, so the value is blanked on both
  // sides.
  for (std::string& entry : got) {
    if (entry.starts_with("MV_CHILD_REPORT=")) entry = "MV_CHILD_REPORT=";
  }
  // The order of the entries does not matter here, but a duplicate would still make the lists
  // differ.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  unsetenv("MV_TEST_CHANGED");
  unsetenv("MV_TEST_REMOVED");
  unsetenv("MV_TEST_KEPT");
}

TEST(Process, StandardStreamsGoWhereAsked) {
  // Our own standard input becomes a pipe, so that inheriting it shows.
  int pipe_fds[2];
  // Close-on-exec covers these two descriptors. The duplicate that dup2 puts at 0 does not carry
  // the flag and can pass to the child.
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int saved_input = dup(0);
  ASSERT_GE(dup2(pipe_fds[0], 0), 0);
  // Taken after the dup2, so ours[0] names this very pipe and not the input the test was started
  // with.
  const std::string ours[3] = {fd_target(0), fd_target(1), fd_target(2)};

  struct Case {
    Stream input, output, errors;
  };
  for (const Case& c : {Case{Stream::Null, Stream::Inherit, Stream::Inherit},
                        Case{Stream::Inherit, Stream::Null, Stream::Null},
                        Case{Stream::Inherit, Stream::Inherit, Stream::Null}}) {
    const Report report = run_child({.input = c.input, .output = c.output, .errors = c.errors});
    const Stream asked[3] = {c.input, c.output, c.errors};
    for (int fd = 0; fd < 3; ++fd) {
      // The first case, for example, expects "/dev/null" at 0 and our own targets at 1 and 2.
      EXPECT_EQ(report.streams[fd], asked[fd] == Stream::Null ? "/dev/null" : ours[fd]) << "fd " << fd;
    }
  }
  dup2(saved_input, 0);
  close(saved_input);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(Process, NoDescriptorOfOursReachesTheChild) {
  const int plain = open("/dev/null", O_RDONLY);  // without close-on-exec
  int pipe_fds[2];
  ASSERT_GE(plain, 0);
  ASSERT_EQ(pipe(pipe_fds), 0);
  const Report report = run_child({});
  // The pipe also lacks close-on-exec, so three descriptors of ours would survive a bare exec. The
  // child leaves the one it reads the folder with out of its report.
  EXPECT_EQ(report.fds, (std::vector<int>{0, 1, 2}));
  close(plain);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(Process, ExitCodeOrSignal) {
  struct Case {
    const char* script;
    int code;
    int signal;
  };
  // $$ is the shell's own pid, so the last two scripts end the shell by a signal, and the code is
  // then expected to be 0. 255 is the largest exit code a wait status can carry.
  for (const Case& c : {Case{"exit 0", 0, 0}, Case{"exit 7", 7, 0}, Case{"exit 255", 255, 0},
                        Case{"kill -TERM $$", 0, SIGTERM}, Case{"kill -KILL $$", 0, SIGKILL}}) {
    // "sh" is found on PATH.
    const Result<ExitStatus> status = run_process({.program = "sh", .args = {"-c", c.script}});
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(status->code, c.code) << c.script;
    EXPECT_EQ(status->signal, c.signal) << c.script;
  }
}

TEST(Process, StartFailuresAnswerTheSystemsText) {
  TempDir dir;
  // The contents would run as a script; what stops it is mode 0644, which has no execute bit, and
  // without one even root is refused.
  const std::string not_a_program = dir.path() + "/notes.txt";
  std::ofstream(not_a_program) << "#!/bin/sh\necho hi\n";
  chmod(not_a_program.c_str(), 0644);
  struct Case {
    std::string program;
    const char* text;
  };
  // Covers a bare name looked up on PATH, a full path, a file that is not executable and a folder.
  // Both ways of starting must give the same text.
  for (const Case& c : {Case{"mv-no-such-program-anywhere", "No such file or directory (os error 2)"},
                        Case{"/nonexistent/program", "No such file or directory (os error 2)"},
                        Case{not_a_program, "Permission denied (os error 13)"},
                        Case{dir.path(), "Permission denied (os error 13)"}}) {
    const Result<ExitStatus> waited = run_process({.program = c.program});
    ASSERT_FALSE(waited) << c.program;
    EXPECT_EQ(waited.error().message, c.text) << c.program;
    EXPECT_EQ(waited.error().kind, ErrorKind::Io);
    const Result<int> started = start_process({.program = c.program});
    ASSERT_FALSE(started) << c.program;
    EXPECT_EQ(started.error().message, c.text) << c.program;
  }
  // A failed start must not leave a child behind, not even a zombie.
  EXPECT_TRUE(no_children_within(milliseconds(5'000)));
}

TEST(Process, SpecsThatCannotBePassedExactlyAreRefused) {
  using namespace std::string_literals;
  // Arguments and environment entries reach a program as C strings, so "a\0b" would arrive as "a".
  // A name "A=B" with the value "c" would become "A=B=c", which reads as A set to "B=c". The s
  // suffix keeps the NUL inside the std::string.
  for (const ProcessSpec& spec : {ProcessSpec{.program = ""}, ProcessSpec{.program = "sh", .args = {"a\0b"s}},
                                  ProcessSpec{.program = "sh", .env = {EnvChange::set("A=B", "c")}},
                                  ProcessSpec{.program = "sh", .env = {EnvChange::remove("")}},
                                  ProcessSpec{.program = "sh", .env = {EnvChange::set("A", "b\0c"s)}}}) {
    const Result<ExitStatus> status = run_process(spec);
    ASSERT_FALSE(status);
    // The kind sets a refused spec apart from a failed start, which is Io.
    EXPECT_EQ(status.error().kind, ErrorKind::InvalidArgs);
  }
}

TEST(Process, BackgroundChildrenAreAllReaped) {
  constexpr int kStarts = 1000;
  for (int i = 0; i < kStarts; ++i) {
    // The test never waits for these pids, so the reaping has to happen behind start_process.
    const Result<int> pid = start_process({.program = "true"});
    ASSERT_TRUE(pid) << pid.error().message;
    ASSERT_GT(pid.value(), 0);
  }
  EXPECT_TRUE(no_children_within(milliseconds(20'000))) << our_children().size() << " children left";
}

TEST(Process, ChildrenStartedElsewhereKeepTheirExitStatus) {
  // Started without this helper: only its starter may reap it.
  pid_t own = 0;
  char sh[] = "sh";
  char dash_c[] = "-c";
  char script[] = "exit 3";
  char* argv[] = {sh, dash_c, script, nullptr};
  // posix_spawnp returns the error number itself, not -1, so 0 is the one good answer.
  ASSERT_EQ(posix_spawnp(&own, "sh", nullptr, nullptr, argv, environ), 0);

  // These starts and the waited run give the helper plenty to reap while `own` exits. Reaping with
  // a wait for any child would take the status of `own` as well.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(start_process({.program = "true"}));
  ASSERT_TRUE(run_process({.program = "true"}));
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(10'000);
  // Once it has exited, `own` stays listed as a zombie, so the loop ends when it is the last one
  // left.
  while (our_children() != std::vector<pid_t>{own} && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(our_children(), std::vector<pid_t>{own});

  int status = 0;
  // Had someone else reaped it, waitpid would return -1 here and the exit code 3 would be lost.
  ASSERT_EQ(waitpid(own, &status, 0), own);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
}  // namespace host
