/*
 * Checks how the signed-out stamp is read from its marker file, written to it and advanced. One
 * table feeds texts to the reader, where whatever is not a single valid number comes back as 0;
 * another puts a FIFO or a socket under the marker's name. Links are refused for both reading and
 * writing, while those other kinds read as no marker and are replaced on writing. Calls that could
 * block on a FIFO run on a thread of their own with a time limit, so that a stall becomes a
 * failure. Each test works in its own temporary directory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "signin/context.h"
#include "signin/marker.h"
#include "support/test_support.h"

namespace {

// An expected 0 stands for rejected text, since the reader has no separate error value. The name
// becomes part of the test's name, so it is limited to letters, digits and underscores.
struct StampCase {
  std::string name;
  std::string content;
  std::int64_t expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type. It prints the name instead of the raw content, which may not be valid text.
void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

class SignedOutMarker : public testing::TestWithParam<StampCase> {};

TEST_P(SignedOutMarker, ReadsTheStamp) {
  const auto& c = GetParam();
  signin_test::TempDir dir;
  signin_test::write_file(dir.path() / "signed-out-at", c.content);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), c.expected);
}

// White space around the number is dropped, multi-byte spaces included, and one sign is allowed. A
// value one above the 64-bit maximum reads as 0 and is not clamped. The literal in "unicode_space"
// is split before 12 because a hex escape takes in every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, SignedOutMarker,
    testing::Values(StampCase{"padded", " 1700000000000\n", 1'700'000'000'000},
                    StampCase{"negative", "-5", -5}, StampCase{"plus", "+7", 7},
                    StampCase{"unicode_space", "\xC2\xA0" "12\xE2\x80\x83", 12},
                    StampCase{"min", "-9223372036854775808", INT64_MIN},
                    StampCase{"max", "9223372036854775807", INT64_MAX},
                    StampCase{"two_numbers", "1 2", 0}, StampCase{"empty", "", 0},
                    StampCase{"lone_plus", "+", 0}, StampCase{"exponent", "1e3", 0},
                    StampCase{"above_max", "9223372036854775808", 0},
                    StampCase{"double_sign", "+-5", 0}, StampCase{"not_utf8", "5\xff", 0}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(SignedOutMarkerFile, MissingReadsZero) {
  signin_test::TempDir dir;
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir.path() / "absent"), 0);
}

// Following the link would read 42 or overwrite the target with 43. Instead the read gives 0, the
// write fails and the target keeps its text.
TEST(SignedOutMarkerFile, LinkIsNotFollowed) {
  signin_test::TempDir dir;
  signin_test::write_file(dir.path() / "elsewhere", "42\n");
  ASSERT_EQ(::symlink((dir.path() / "elsewhere").c_str(), (dir.path() / "signed-out-at").c_str()), 0);
  EXPECT_EQ(signin::read_signed_out_at(dir.path()), 0);
  EXPECT_FALSE(signin::write_signed_out_at(dir.path(), 43));
  EXPECT_EQ(signin_test::read_file(dir.path() / "elsewhere"), "42\n");
}

// Here the directory is the link and the marker in it is a valid file, so 0 shows that the link
// was refused, not that the marker was missing.
TEST(SignedOutMarkerFile, DirectoryThroughALinkIsNotUsed) {
  signin_test::TempDir dir;
  signin_test::write_file(dir.path() / "signed-out-at", "42\n");
  // The link lies beside the temporary directory, not in it, so the test has to unlink it itself.
  const auto link = dir.path().parent_path() / (dir.path().filename().string() + "-link");
  ASSERT_EQ(::symlink(dir.path().c_str(), link.c_str()), 0);
  EXPECT_EQ(signin::read_signed_out_at(link), 0);
  EXPECT_FALSE(signin::write_signed_out_at(link, 43));
  ::unlink(link.c_str());
}

TEST(SignedOutMarkerFile, WriteCreatesAPrivateDirectoryAndReadsBack) {
  signin_test::TempDir dir;
  const auto nested = dir.path() / "a" / "b";
  ASSERT_TRUE(signin::write_signed_out_at(nested, -12));
  EXPECT_EQ(signin_test::read_file(nested / "signed-out-at"), "-12\n");
  EXPECT_EQ(signin::read_signed_out_at(nested), -12);
  struct stat info {};
  ASSERT_EQ(::stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The shorter text checks that the old one is gone: written over "-12\n" in place without
  // truncation, "7\n" would leave "7\n2\n".
  ASSERT_TRUE(signin::write_signed_out_at(nested, 7));
  EXPECT_EQ(signin_test::read_file(nested / "signed-out-at"), "7\n");
}

// Something other than a regular file holds the marker's name.
enum class OddKind { Fifo, FifoInUse, Socket };

struct OddMarkerCase {
  std::string name;
  OddKind kind;
};

void PrintTo(const OddMarkerCase& c, std::ostream* out) { *out << c.name; }

class OddMarker : public testing::TestWithParam<OddMarkerCase> {
 protected:
  void SetUp() override {
    const auto marker = this->marker();
    switch (GetParam().kind) {
      case OddKind::Fifo:
        // With no writer, a plain blocking open for reading would wait here until someone opened
        // the other end.
        ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
        break;
      case OddKind::FifoInUse:
        // Another process has it open at both ends, a stamp waiting in it.
        ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
        // O_RDWR opens both ends at once, so the open itself doesn't wait for a peer.
        peer_ = ::open(marker.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(peer_, 0);
        // "5\n" is a valid stamp, so a reader that took it from the FIFO would return 5 instead of
        // the expected 0.
        ASSERT_EQ(::write(peer_, "5\n", 2), 2);
        break;
      case OddKind::Socket: {
        peer_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(peer_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less leaves room for the terminating zero, which the zeroed address already
        // holds.
        ASSERT_LT(marker.string().size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, marker.c_str(), marker.string().size());
        ASSERT_EQ(::bind(peer_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        break;
      }
    }
  }
  void TearDown() override { close_peer(); }

  std::filesystem::path marker() const { return dir_.path() / "signed-out-at"; }

  // Runs `call` on its own thread. When it has not returned within 5 s it is
  // stuck on the FIFO: the peer lets go and the FIFO is opened from both ends
  // for a moment, which lets a blocked open or read return.
  template <class Call>
  auto without_stall(Call call) {
    // The launch policy matters: a deferred call would start only in get(), and the time limit
    // would not apply to it.
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "blocked on the marker";
      close_peer();
      const int fd = ::open(marker().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (fd >= 0) ::close(fd);
    }
    return result.get();
  }

  // Resetting peer_ makes a second call harmless, as when TearDown follows a stall that already
  // closed it.
  void close_peer() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }

  signin_test::TempDir dir_;
  int peer_ = -1;
};

TEST_P(OddMarker, ReadsAsNoMarkerWithoutBlocking) {
  EXPECT_EQ(without_stall([this] { return signin::read_signed_out_at(dir_.path()); }), 0);
}

TEST_P(OddMarker, IsReplacedByARegularFileWithoutBlocking) {
  EXPECT_TRUE(without_stall([this] { return signin::write_signed_out_at(dir_.path(), 43); }));
  struct stat info {};
  ASSERT_EQ(::lstat(marker().c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(signin_test::read_file(marker()), "43\n");
  EXPECT_EQ(signin::read_signed_out_at(dir_.path()), 43);
  // The listing must hold the marker alone, so a temporary file used for the replacement may not
  // stay behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddMarker,
                         testing::Values(OddMarkerCase{"fifo", OddKind::Fifo},
                                         OddMarkerCase{"fifo_in_use", OddKind::FifoInUse},
                                         OddMarkerCase{"socket", OddKind::Socket}),
                         [](const auto& test_info) { return test_info.param.name; });

// The clock wins when it is later than the previous stamp; otherwise the result is the previous
// stamp plus one, so clock 1000 after 5000 gives 5001. INT64_MAX has no successor, and there the
// clock's value is used even though it is smaller.
TEST(NextSignedOutStamp, AlwaysGrows) {
  EXPECT_EQ(signin::next_signed_out_stamp(1000, 0), 1000);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, 1000), 1001);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, 5000), 5001);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, INT64_MAX), 1000);
  EXPECT_EQ(signin::next_signed_out_stamp(1000, -5), 1000);
}

}  // namespace
