/*
 * Checks how the program's arguments select a sign-in mode: a flag counts only as a whole,
 * case-sensitive argument, in any position, and the state query beats sign-out in either order.
 */
#include "signin_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

// The argument list is taken by value so that argv can point into writable strings that live until
// the call returns. No null pointer follows the last entry, so signin_mode has to stop at the
// count.
std::optional<SigninMode> mode_of(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  return signin_mode(static_cast<int>(argv.size()), argv.data());
}

TEST(SigninModes, WholeArgumentsOnlyAndTheStateQueryWins) {
  EXPECT_EQ(mode_of({"morva-market"}), std::nullopt);
  EXPECT_EQ(mode_of({"morva-market", "--morva-signin-state"}), SigninMode::StateQuery);
  EXPECT_EQ(mode_of({"morva-market", "--morva-signout"}), SigninMode::SignOut);
  EXPECT_EQ(mode_of({"morva-market", "--morva-signout", "--morva-signin-state"}), SigninMode::StateQuery);
  EXPECT_EQ(mode_of({"morva-market", "--morva-signin-state", "--morva-signout"}), SigninMode::StateQuery);
  EXPECT_EQ(mode_of({"morva-market", "https://console.morva.io/", "x", "--morva-signout"}), SigninMode::SignOut);
  EXPECT_EQ(mode_of({"--morva-signout"}), SigninMode::SignOut);  // the program's own name counts too
  for (const char* not_a_flag : {"--morva-signout=1", "--MORVA-SIGNOUT", "--morva-signin-state-x", "-morva-signout",
                                 " --morva-signout"}) {
    EXPECT_EQ(mode_of({"morva-market", not_a_flag}), std::nullopt) << not_a_flag;
  }
}

}  // namespace
}  // namespace shell
