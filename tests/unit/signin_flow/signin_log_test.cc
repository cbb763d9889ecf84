#include "signin_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace shell_signin {
namespace {

TEST(SigninLog, OneLineWithThePrefix) {
  EXPECT_EQ(signin_log_line("start: off"), "[morva-signin] start: off\n");
  ::testing::internal::CaptureStderr();
  log_signin("forget: no record");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[morva-signin] forget: no record\n");
}

// Standard error on a pipe that nobody reads: the line is dropped and the
// process lives on, without a SIGPIPE left for later.
TEST(SigninLog, AClosedPipeDoesNotEndTheProcess) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(ends[1], STDERR_FILENO), 0);
  close(ends[1]);
  log_signin("start: off");
  dup2(saved, STDERR_FILENO);
  close(saved);
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace shell_signin
