/*
 * Checks the file-based device lock against real files: taking, waiting, releasing, taking over
 * stale files and refusing unsuitable directories. Each test works in its own temporary directory,
 * and a dead holder is faked by writing a foreign pid and shifting the file's date, so no test has
 * to wait for a lock to age. The staleness rule is also tested alone on literal timestamps,
 * without files. Two tests fork: one against a process that keeps planting stale files, one to
 * show that contending processes exclude each other.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "signin/device_lock.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using signin::acquire_device_lock;
using signin::LockError;

// The lock directory is not created here, so a test that acquires without creating it also relies
// on the library to make it.
class DeviceLockTest : public testing::Test {
 protected:
  std::filesystem::path lock_dir() const { return temp_.path() / "signin"; }
  std::filesystem::path lock_file() const { return lock_dir() / "device.lock"; }

  // Leaves a lock file behind as a dead holder would, dated `offset` from now.
  void plant_lock(std::chrono::seconds offset) const {
    std::filesystem::create_directories(lock_dir());
    signin_test::write_file(lock_file(), "999999\n");
    // Dated after the write, since writing would set the modification time back to now.
    signin_test::set_mtime_offset(lock_file(), offset);
  }

  signin_test::TempDir temp_;
};

TEST_F(DeviceLockTest, TakesReleasesAndExcludes) {
  auto first = acquire_device_lock(lock_dir(), 0s);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first.value().held());
  EXPECT_EQ(first.value().path(), lock_file());
  // The file holds the owner's pid in decimal and a newline; later tests read it to tell who owns
  // the lock.
  EXPECT_EQ(signin_test::read_file(lock_file()), std::to_string(::getpid()) + "\n");

  // The lock is not reentrant: the process that holds it is kept out like any other and runs into
  // its time-out.
  auto second = acquire_device_lock(lock_dir(), 100ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockError::Kind::TimedOut);
  EXPECT_EQ(second.error().message, "timed out");

  signin::release_device_lock(first.value());
  EXPECT_FALSE(first.value().held());
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
  signin::release_device_lock(first.value());  // a second release does nothing

  // Succeeds with no waiting time, so neither the refused attempt nor the double release left a
  // file behind.
  auto third = acquire_device_lock(lock_dir(), 0s);
  EXPECT_TRUE(third);
}

TEST_F(DeviceLockTest, CreatesThePrivateDirectoryWithParents) {
  const auto nested = temp_.path() / "a" / "b" / "signin";
  auto lock = acquire_device_lock(nested, 0s);
  ASSERT_TRUE(lock) << lock.error().message;
  struct stat info {};
  ASSERT_EQ(::stat(nested.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DeviceLockTest, TightensAnExistingDirectoryTo0700) {
  std::filesystem::create_directories(lock_dir());
  ASSERT_EQ(::chmod(lock_dir().c_str(), 0755), 0);
  // The result is a temporary, so the lock is released again before the stat; the tightened mode
  // has to outlast it.
  ASSERT_TRUE(acquire_device_lock(lock_dir(), 0s));
  struct stat info {};
  ASSERT_EQ(::stat(lock_dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DeviceLockTest, RefusesADirectoryReachedThroughALink) {
  std::filesystem::create_directories(temp_.path() / "real");
  std::filesystem::create_directory_symlink(temp_.path() / "real", lock_dir());
  auto lock = acquire_device_lock(lock_dir(), 0s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Failed);
  // The refusal must come before anything is created behind the link.
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "real" / "device.lock"));
}

TEST_F(DeviceLockTest, RefusesADirectoryOfAnotherUser) {
  // Handing a directory to another user needs root, so an ordinary run skips the test instead of
  // failing it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  std::filesystem::create_directories(lock_dir());
  ASSERT_EQ(::chown(lock_dir().c_str(), 65534, 65534), 0);
  auto lock = acquire_device_lock(lock_dir(), 0s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Failed);
}

TEST_F(DeviceLockTest, RefusesAFileInPlaceOfTheDirectory) {
  signin_test::write_file(lock_dir(), "x");
  auto lock = acquire_device_lock(lock_dir(), 0s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Failed);
}

TEST_F(DeviceLockTest, StaleLockIsTakenOverAtOnceEvenWithZeroTimeout) {
  // One second past the 20-second limit. The takeover must happen within the single attempt that a
  // zero time-out allows.
  plant_lock(-21s);
  auto lock = acquire_device_lock(lock_dir(), 0s);
  ASSERT_TRUE(lock);
  EXPECT_EQ(signin_test::read_file(lock_file()), std::to_string(::getpid()) + "\n");
}

TEST_F(DeviceLockTest, YoungerLockIsWaitedFor) {
  // One second under the limit: after the 120 ms wait the file is about 19.1 s old, so it does not
  // turn stale during the test. A much longer wait would change the outcome.
  plant_lock(-19s);
  auto lock = acquire_device_lock(lock_dir(), 120ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_EQ(signin_test::read_file(lock_file()), "999999\n");
}

// A clock set back leaves locks dated ahead: up to the stale time ahead they
// are waited for, beyond it they are stale.
TEST_F(DeviceLockTest, LockDatedSlightlyAheadIsWaitedFor) {
  // Time passing brings this date nearer: after 200 ms the file is about 18.8 s ahead, still
  // inside the limit.
  plant_lock(19s);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(lock_dir(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(signin_test::read_file(lock_file()), "999999\n");
}

TEST_F(DeviceLockTest, LockDatedFarAheadIsTakenOver) {
  // Just past the limit, one hour, and ten years of 366 days, which is 316,224,000 s. Each round's
  // lock is released at the end of the loop body, so the next plant starts from a free name.
  for (const auto ahead : {21s, 3600s, std::chrono::seconds(10LL * 366 * 24 * 3600)}) {
    plant_lock(ahead);
    auto lock = acquire_device_lock(lock_dir(), 0s);
    ASSERT_TRUE(lock) << ahead.count() << " s ahead";
    EXPECT_EQ(signin_test::read_file(lock_file()), std::to_string(::getpid()) + "\n");
  }
}

// A holder that keeps the lock past the stale time loses it to a waiter; its
// late release must leave the successor's lock in place.
TEST_F(DeviceLockTest, LateReleaseLeavesTheSuccessorsLock) {
  auto slow = acquire_device_lock(lock_dir(), 0s);
  ASSERT_TRUE(slow);
  signin_test::set_mtime_offset(lock_file(), -21s);  // as if held for 21 s
  auto successor = acquire_device_lock(lock_dir(), 0s);
  ASSERT_TRUE(successor);
  // Both locks belong to this process and hold the same pid, so the inode number is what
  // identifies the successor's file.
  struct stat taken {};
  ASSERT_EQ(::stat(lock_file().c_str(), &taken), 0);

  signin::release_device_lock(slow.value());
  // The late holder still gives up its own claim, although the file is no longer its to remove.
  EXPECT_FALSE(slow.value().held());
  struct stat after {};
  ASSERT_EQ(::stat(lock_file().c_str(), &after), 0) << "the successor's lock was removed";
  EXPECT_EQ(after.st_ino, taken.st_ino);
  // The surviving file must also still exclude others, not merely exist.
  auto third = acquire_device_lock(lock_dir(), 100ms);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().kind, LockError::Kind::TimedOut);

  signin::release_device_lock(successor.value());
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

// A release after another program removed the file and took the lock anew
// (the plain protocol: exclusive create, delete when stale) leaves it alone.
TEST_F(DeviceLockTest, ReleaseLeavesALockRecreatedByAnotherProgram) {
  auto lock = acquire_device_lock(lock_dir(), 0s);
  ASSERT_TRUE(lock);
  // The same path now leads to a different file, so the release cannot go by the path alone.
  ASSERT_EQ(::unlink(lock_file().c_str()), 0);
  signin_test::write_file(lock_file(), "999999\n");
  signin::release_device_lock(lock.value());
  EXPECT_EQ(signin_test::read_file(lock_file()), "999999\n");
}

TEST_F(DeviceLockTest, ZeroTimeoutStillTriesOnce) {
  auto free_lock = acquire_device_lock(lock_dir(), 0s);
  ASSERT_TRUE(free_lock);
  signin::release_device_lock(free_lock.value());
  // A lock dated now is neither free nor stale, so the single attempt ends as a time-out, not as a
  // failure.
  plant_lock(0s);
  auto busy = acquire_device_lock(lock_dir(), 0s);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind, LockError::Kind::TimedOut);
}

// Leaving the inner scope destroys the result, which must remove the file without an explicit
// release.
TEST_F(DeviceLockTest, DestructionReleases) {
  {
    auto lock = acquire_device_lock(lock_dir(), 0s);
    ASSERT_TRUE(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

// A stale lock that keeps coming back must not hold a waiter past its time-out.
TEST_F(DeviceLockTest, RecurringStaleLockDoesNotHoldTheWaiterForever) {
  std::filesystem::create_directories(lock_dir());
  const pid_t planter = ::fork();
  ASSERT_GE(planter, 0);
  if (planter == 0) {
    // Access time 0 and modification time 1 s after the epoch, so a planted file is stale as soon
    // as it is dated.
    const timespec old_times[2] = {{0, 0}, {1, 0}};
    // The count is bounded so that the child ends by itself even if it is never killed.
    for (int i = 0; i < 2'000'000; ++i) {
      // Exclusive creation succeeds only while the name is free, so the planter does not overwrite
      // a lock the waiter has won.
      const int fd = ::open(lock_file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::futimens(fd, old_times);
        ::close(fd);
      }
    }
    ::_exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(lock_dir(), 300ms);
  // Measured before the planter is killed, so that the kill does not count towards the wait.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  signin_test::kill_process(planter);
  EXPECT_LT(elapsed, 3s);
  // Either outcome is right, as the waiter may win the race; only the kind of failure and the
  // elapsed time are fixed.
  if (!lock) {
    EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  }
}

// Exactly 20 s is still fresh, and one nanosecond more is stale. At 1,000,021 s and 0 ns the age
// is 20.9999995 s, which needs a borrow from the seconds; at 1,000,019 s and 999,999,999 ns it is
// 19.999999499 s. The last two pairs lie about 1 s and exactly 1 ns ahead of the clock.
TEST(DeviceLockStaleness, BoundaryIsMoreThanTwentySeconds) {
  const timespec mtime{1'000'000, 500};
  EXPECT_FALSE(signin::device_lock_is_stale(mtime, {1'000'020, 500}));
  EXPECT_TRUE(signin::device_lock_is_stale(mtime, {1'000'020, 501}));
  EXPECT_TRUE(signin::device_lock_is_stale(mtime, {1'000'021, 0}));
  EXPECT_FALSE(signin::device_lock_is_stale(mtime, {1'000'019, 999'999'999}));
  EXPECT_FALSE(signin::device_lock_is_stale(mtime, {999'999, 0}));
  EXPECT_FALSE(signin::device_lock_is_stale(mtime, {1'000'000, 499}));
}

// The same limit mirrored for files dated ahead: 20 s exactly is fresh, 20 s and 1 ns is stale.
TEST(DeviceLockStaleness, DatedMoreThanTwentySecondsAheadIsStale) {
  const timespec now{1'000'000, 500};
  EXPECT_FALSE(signin::device_lock_is_stale({1'000'020, 500}, now));
  EXPECT_TRUE(signin::device_lock_is_stale({1'000'020, 501}, now));
  EXPECT_TRUE(signin::device_lock_is_stale({1'000'000 + 10LL * 366 * 24 * 3600, 0}, now));
  EXPECT_TRUE(signin::device_lock_is_stale({INT64_MAX, 999'999'999}, now));
  // 1,000,000 minus INT64_MIN does not fit in 64 signed bits, so a plain difference of the seconds
  // cannot give this answer.
  EXPECT_TRUE(signin::device_lock_is_stale({1'000'000, 0}, {INT64_MIN, 0}));
}

// Several processes contend for the lock at once; the lock is never held by
// two of them together.
TEST_F(DeviceLockTest, ProcessesNeverHoldItTogether) {
  constexpr int kProcesses = 6;
  constexpr int kRounds = 15;
  std::filesystem::create_directories(lock_dir());
  // The witness of the test: it exists only while a child is inside the lock, and it lies outside
  // the lock directory.
  const auto holder_file = temp_.path() / "holder";
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      for (int round = 0; round < kRounds && code == 0; ++round) {
        auto lock = acquire_device_lock(lock_dir(), 15s);
        if (!lock) {
          code = 2;
          break;
        }
        // Exclusive creation fails if another child's file is still there, which means two holders
        // at once. Exit code 1 stands for that, 2 for a lock that was not obtained.
        const int fd = ::open(holder_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
          code = 1;  // someone else holds it at the same time
        } else {
          ::close(fd);
          // Holding for 2 ms gives an overlap time to show. All 90 holds add up to about 180 ms,
          // far below the 15 s each child is ready to wait.
          std::this_thread::sleep_for(2ms);
          ::unlink(holder_file.c_str());
        }
        signin::release_device_lock(lock.value());
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (const pid_t pid : children) {
    int status = -1;
    // Polled without blocking, so that a stuck child cannot hold the test past the deadline.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        for (const pid_t other : children) ::kill(other, SIGKILL);
        ::waitpid(pid, &status, 0);
        // WIFEXITED is false for -1, so a child still running at the deadline fails the check even
        // if it exited with 0 just before the kill.
        status = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
}

}  // namespace
