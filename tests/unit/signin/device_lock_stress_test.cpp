// Many processes contend for the device lock while holders crash and leave
// stale lock files behind; a witness in shared memory sees every moment at
// which two processes believe they hold the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "signin/device_lock.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWorkers = 16;
constexpr int kRounds = 200;
constexpr auto kRunLimit = 50s;

struct Witness {
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> timeouts{0};
  std::atomic<int> failures{0};
  std::atomic<int> workers_left{kWorkers};
  std::atomic<int> planted{0};
};

// Shared between the forked processes; unmapped when the test ends.
class SharedWitness {
 public:
  SharedWitness() {
    void* memory = ::mmap(nullptr, sizeof(Witness), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
    witness_ = new (memory) Witness();
  }
  SharedWitness(const SharedWitness&) = delete;
  SharedWitness& operator=(const SharedWitness&) = delete;
  ~SharedWitness() { ::munmap(witness_, sizeof(Witness)); }
  Witness& operator*() const { return *witness_; }
  Witness* operator->() const { return witness_; }

 private:
  Witness* witness_ = nullptr;
};

// The time a holder spends under the lock; it marks itself in the witness.
void hold(Witness& witness, std::chrono::microseconds duration) {
  if (witness.holders.fetch_add(1) != 0) witness.overlaps.fetch_add(1);
  std::this_thread::sleep_for(duration);
  witness.holders.fetch_sub(1);
}

void set_mtime_seconds_ago(const std::filesystem::path& path, int seconds) {
  timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[1]);
  times[0] = times[1];
  times[1].tv_sec -= seconds;
  (void)::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

[[noreturn]] void run_worker(const std::filesystem::path& dir, Witness& witness, int seed) {
  for (int round = 0; round < kRounds; ++round) {
    auto lock = signin::acquire_device_lock(dir, 25s);
    if (!lock) {
      (lock.error().kind == signin::LockError::Kind::TimedOut ? witness.timeouts
                                                              : witness.failures)
          .fetch_add(1);
      continue;
    }
    hold(witness, std::chrono::microseconds(200 + (seed * 131 + round * 37) % 800));
    signin::release_device_lock(lock.value());
    std::this_thread::sleep_for(1ms);  // let the others in
  }
  witness.workers_left.fetch_sub(1);
  ::_exit(0);
}

// A holder that dies under the lock: it takes the lock through the library,
// or as a program following only the plain protocol would (exclusive create,
// a pid inside), and leaves the file behind already older than the stale
// time.
void plant_crashed_holder(const std::filesystem::path& dir, Witness& witness, bool plain) {
  const auto lock_file = dir / signin::kDeviceLockName;
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return;
  }
  if (plain) {
    int fd = -1;
    for (int attempt = 0; attempt < 2000 && fd < 0; ++attempt) {
      fd = ::open(lock_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) std::this_thread::sleep_for(100us);
    }
    if (fd < 0) ::_exit(0);
    hold(witness, 100us);
    (void)!::write(fd, "999999\n", 7);
    set_mtime_seconds_ago(lock_file, 60);
  } else {
    auto lock = signin::acquire_device_lock(dir, 2s);
    if (!lock) ::_exit(0);
    hold(witness, 100us);
    set_mtime_seconds_ago(lock_file, 60);
  }
  witness.planted.fetch_add(1);
  ::_exit(0);  // no release, no destructor: the holder is gone
}

// Plants crashed holders' locks of one kind until the workers are done: the
// plain ones as fast as the lock comes free, the library ones as often as
// their waiting allows.
[[noreturn]] void run_planter(const std::filesystem::path& dir, Witness& witness, bool plain) {
  while (witness.workers_left.load() > 0) plant_crashed_holder(dir, witness, plain);
  ::_exit(0);
}

std::vector<std::string> entries_of(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Waits for every child until the deadline, then kills what is left.
void wait_all(std::vector<pid_t>& children, std::chrono::steady_clock::time_point deadline) {
  for (const pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "process " << pid << " still runs at the time limit";
        for (const pid_t other : children) ::kill(other, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
}

TEST(DeviceLockStress, NeverTwoHoldersWhileCrashedHoldersLeaveStaleLocks) {
  signin_test::TempDir temp;
  const auto dir = temp.path() / "signin";
  std::filesystem::create_directories(dir);
  SharedWitness witness;

  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  std::vector<pid_t> children;
  for (int p = 0; p < kWorkers; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) run_worker(dir, *witness, p);
    children.push_back(pid);
  }
  for (const bool plain : {true, false}) {
    const pid_t planter = ::fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) run_planter(dir, *witness, plain);
    children.push_back(planter);
  }
  wait_all(children, deadline);

  EXPECT_EQ(witness->overlaps.load(), 0);
  EXPECT_EQ(witness->timeouts.load(), 0);
  EXPECT_EQ(witness->failures.load(), 0);
  EXPECT_EQ(witness->workers_left.load(), 0);
  EXPECT_GT(witness->planted.load(), 20);

  // Only a crashed holder's file may remain, and it is taken over at once.
  const auto lock_file = dir / signin::kDeviceLockName;
  struct stat info {};
  if (::lstat(lock_file.c_str(), &info) == 0) {
    EXPECT_LT(info.st_mtime, std::time(nullptr) - 30) << "a live holder's lock was left behind";
  }
  {
    auto last = signin::acquire_device_lock(dir, 0s);
    ASSERT_TRUE(last) << last.error().message;
  }
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{});
}

}  // namespace
