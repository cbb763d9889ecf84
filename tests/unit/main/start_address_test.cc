/*
 * Runs choose_start_url over a table of optional arguments and compares the returned string with
 * the expected one. An accepted argument comes back byte for byte, with case, port, user part and
 * query untouched, while an absent or refused one yields the panel address.
 */
#include "start_address.h"

#include <gtest/gtest.h>

#include "config/build_config.h"

namespace shell {
namespace {

TEST(StartAddress, AcceptsHttpsOnThePlatformHostExactlyAsTyped) {
  const std::string panel(config::kPanelAddress);
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, panel},
      {"https://console.morva.io:8443/app/x?y=1", "https://console.morva.io:8443/app/x?y=1"},
      {"HTTPS://CONSOLE.MORVA.IO/a", "HTTPS://CONSOLE.MORVA.IO/a"},
      {"https://user:pw@console.morva.io/#f", "https://user:pw@console.morva.io/#f"},
      {"https://console.morva.io/q?a=\"b\\c", "https://console.morva.io/q?a=\"b\\c"},
      {"http://console.morva.io/app/market", panel},
      {"https://play.morva.io/app/market", panel},
      {"https://morva.io/", panel},
      {"https://console.morva.io.evil.test/", panel},
      {"wss://console.morva.io/", panel},
      {"not a url", panel},
      {"--morva-signin-state=1", panel},
      {"", panel},
      {"https://console.morva.io/\xFF", panel},
  };
  for (const auto& [argument, expected] : cases) {
    // An absent argument and an empty one are separate rows, so nullopt must not collapse into an
    // empty view. The view borrows from the table row, which outlives the call.
    const auto arg = argument ? std::optional<std::string_view>(*argument) : std::nullopt;
    EXPECT_EQ(choose_start_url(arg, panel), expected) << argument.value_or("(none)");
  }
}

}  // namespace
}  // namespace shell
