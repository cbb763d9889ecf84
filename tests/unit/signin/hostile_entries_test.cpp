// Odd entries at the lock's and the marker's names: the lock judges each by
// the entry's own date and never follows it, and a huge marker is neither
// read whole nor kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "signin/context.h"
#include "signin/device_lock.h"
#include "signin/marker.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using signin::LockError;

enum class Entry { Link, DanglingLink, Fifo, Folder };

// One entry planted at the lock's name, with the outcome expected from its kind and date.
struct LockCase {
  std::string name;
  Entry entry;
  std::chrono::seconds dated;  // from now
  bool taken;                  // judged stale and taken over, else waited for
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class OddLockEntry : public testing::TestWithParam<LockCase> {
 protected:
  std::filesystem::path dir() const { return temp_.path() / "signin"; }
  std::filesystem::path lock_file() const { return dir() / "device.lock"; }
  // Lies outside the lock directory, so a change to it can only come through the link.
  std::filesystem::path target() const { return temp_.path() / "target"; }

  signin_test::TempDir temp_;
};

TEST_P(OddLockEntry, IsJudgedByItsOwnDateAndNeverFollowed) {
  const LockCase& c = GetParam();
  std::filesystem::create_directories(dir());
  ASSERT_EQ(::chmod(dir().c_str(), 0700), 0);
  // Written for every case, so the check at the end holds for entries that are not links as well.
  signin_test::write_file(target(), "keep");
  switch (c.entry) {
    case Entry::Link: ASSERT_EQ(::symlink(target().c_str(), lock_file().c_str()), 0); break;
    case Entry::DanglingLink: ASSERT_EQ(::symlink((temp_.path() / "none").c_str(), lock_file().c_str()), 0); break;
    case Entry::Fifo: ASSERT_EQ(::mkfifo(lock_file().c_str(), 0600), 0); break;
    case Entry::Folder: ASSERT_EQ(::mkdir(lock_file().c_str(), 0700), 0); break;
  }
  // The date has to land on the entry itself; a dangling link has no target that could carry it.
  signin_test::set_mtime_offset(lock_file(), c.dated);

  const auto start = std::chrono::steady_clock::now();
  auto lock = signin::acquire_device_lock(dir(), 150ms);
  const auto took = std::chrono::steady_clock::now() - start;
  // Opening a FIFO with nobody at the other end can block, so the call must return close to its
  // 150 ms limit.
  EXPECT_LT(took, 2s);
  struct stat info {};
  if (c.taken) {
    ASSERT_TRUE(lock) << lock.error().message;
    // lstat does not follow links, so a link left in place would show up as a link and not as its
    // regular target.
    ASSERT_EQ(::lstat(lock_file().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "a lock file of its own in the entry's place";
    signin::release_device_lock(lock.value());
    // symlink_status also sees a dangling link, which a plain exists call would report as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(lock_file())));
  } else {
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
    EXPECT_GE(took, 150ms);
    ASSERT_EQ(::lstat(lock_file().c_str(), &info), 0) << "the entry is left";
  }
  EXPECT_EQ(signin_test::read_file(target()), "keep");
  // Creating a file through the dangling link would have made this one.
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "none"));
}

// Dates are 60 s back or an hour ahead, far from the limit, so a slow run cannot change a verdict.
INSTANTIATE_TEST_SUITE_P(
    Table, OddLockEntry,
    testing::Values(LockCase{"fresh_link", Entry::Link, 0s, false},
                    LockCase{"old_link", Entry::Link, -60s, true},
                    LockCase{"old_dangling_link", Entry::DanglingLink, -60s, true},
                    LockCase{"fresh_fifo", Entry::Fifo, 0s, false},
                    LockCase{"old_fifo", Entry::Fifo, -60s, true},
                    LockCase{"fifo_dated_far_ahead", Entry::Fifo, 3600s, true},
                    LockCase{"fresh_folder", Entry::Folder, 0s, false},
                    // Stale, but a folder is not removed: waited for until the time-out.
                    LockCase{"old_folder", Entry::Folder, -60s, false}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(HugeMarker, ReadsAsNoneAndIsReplacedByTheStamp) {
  signin_test::TempDir dir;
  const auto marker = dir.path() / "signed-out-at";
  signin_test::write_file(marker, "17");
  // Growing the file keeps the digits in front, so a reader that parsed only the beginning would
  // return 17 instead of 0.
  std::filesystem::resize_file(marker, std::uintmax_t{2} << 30);  // 2 GiB, sparse after the digits

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "not read whole";

  // The write must replace the content, not overwrite its start: the 2,147,483,648 bytes shrink to
  // 13 digits and a newline.
  ASSERT_TRUE(signin::write_signed_out_at(dir.path(), 1'800'000'000'000));
  EXPECT_EQ(signin_test::read_file(marker), "1800000000000\n");
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 1'800'000'000'000);
}

}  // namespace
