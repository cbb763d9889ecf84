/*
 * Makes invocation keys from a random source that the test controls, then from the real one. The
 * scripted source returns short fills and errno failures in a set order, and its counter shows how
 * often the key code came back for more. This separates failures that are tried again from those
 * that end the attempt at once.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bridge.h"

namespace host {
namespace {

// A random source that answers from a script: a positive count fills that
// many bytes, a negative one fails with that errno.
RandomFill scripted(std::vector<long> answers, int* asked) {
  // The counter is both the number of calls and the position in the script. It belongs to the
  // caller, must outlive the returned function and has to be zero before a new script starts.
  return [answers = std::move(answers), asked](unsigned char* buffer, std::size_t size) -> long {
    // The last answer repeats once the script is used up, so {-EINTR} fails on every call and {4,
    // -ENOSYS} fails from the second call on. A script needs at least one answer, because size() -
    // 1 wraps around on an empty list.
    const long answer = answers[std::min(static_cast<std::size_t>(*asked), answers.size() - 1)];
    ++*asked;
    if (answer < 0) {
      errno = static_cast<int>(-answer);
      return -1;
    }
    // Never writes past the space offered: a 16 byte key has 8 bytes left after fills of 5 and 3,
    // so the final answer of 16 must be cut.
    const auto count = std::min(static_cast<std::size_t>(answer), size);
    std::memset(buffer, 0xA5, count);
    return static_cast<long>(count);
  };
}

TEST(InvocationKey, ThirtyTwoHexDigitsEvenFromPartialFills) {
  int asked = 0;
  const auto key = invocation_key_from(scripted({5, -EINTR, 3, -EAGAIN, 16}, &asked));
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(key.value(), "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5");
  EXPECT_EQ(asked, 5);
}

TEST(InvocationKey, ASourceThatKeepsFailingEndsWithAnError) {
  int asked = 0;
  const auto interrupted = invocation_key_from(scripted({-EINTR}, &asked));
  ASSERT_FALSE(interrupted);
  // One first attempt plus kKeyRetries further ones, then the error.
  EXPECT_EQ(asked, kKeyRetries + 1);
  EXPECT_NE(interrupted.error().message.find("cannot make the invocation key: getrandom failed: "),
            std::string::npos);

  asked = 0;
  const auto missing = invocation_key_from(scripted({4, -ENOSYS}, &asked));
  ASSERT_FALSE(missing);
  EXPECT_EQ(asked, 2) << "no retry for a source that is not there";
  EXPECT_EQ(missing.error().message,
            std::string("cannot make the invocation key: getrandom failed: ") + std::strerror(ENOSYS));
}

TEST(InvocationKey, FreshPerRun) {
  const std::string a = make_invocation_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, make_invocation_key());
}

}  // namespace
}  // namespace host
