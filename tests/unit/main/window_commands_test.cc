/*
 * Checks the label and size helpers of the window commands, then the page check that two of the
 * commands apply before doing anything else. The helpers are called directly with table rows,
 * while the commands receive hand-built invocations that differ only in window label and page
 * address.
 */
#include "window_commands.h"

#include <gtest/gtest.h>

#include "gate_commands.h"
#include "own_page.h"

namespace shell {
namespace {

TEST(FurtherWindowLabel, KeepsLettersDigitsDashAndUnderscore) {
  // Characters outside the kept set are dropped first and the rest is cut to 48 afterwards. The
  // last row shows the order: fifty dots come before ok, and ok still survives. When nothing is
  // left, the label falls back to morva-game.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "morva-game"},
      {"morva-battle-7", "morva-battle-7"},
      {"private_X-1", "private_X-1"},
      {"a b/c.d", "abcd"},
      {"\xD9\x85\xD9\x88x", "x"},
      {" /.", "morva-game"},
      {"", "morva-game"},
      {std::string(60, 'a'), std::string(48, 'a')},
      {std::string(50, '.') + "ok", "ok"},
  };
  for (const auto& [requested, label] : cases) EXPECT_EQ(further_window_label(requested), label);
}

TEST(WindowSizes, ClampedPerCommand) {
  auto eq = [](host::LogicalSize a, host::LogicalSize b) { return a.width == b.width && a.height == b.height; };
  // Each side is clamped on its own: 100x5000 becomes 320x4320, and 10000x100 becomes 7680x240. A
  // missing side takes its default, 1280 or 800, and new windows have the larger minimum of
  // 480x360.
  EXPECT_TRUE(eq(clamp_control_size(100, 5000), {320, 4320}));
  EXPECT_TRUE(eq(clamp_control_size(std::nullopt, std::nullopt), {1280, 800}));
  EXPECT_TRUE(eq(clamp_control_size(10000, 100), {7680, 240}));
  EXPECT_TRUE(eq(clamp_new_window_size(100, 100), {480, 360}));
  EXPECT_TRUE(eq(clamp_new_window_size(10000, 5000), {7680, 4320}));
  EXPECT_TRUE(eq(clamp_new_window_size(std::nullopt, 900), {1280, 900}));
}

TEST(OwnPage, MainWindowOnHttpsOnThePlatformHost) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"main", "https://console.morva.io/app/market?standalone=1", true},
      {"main", "https://console.morva.io:8443/any/path", true},
      {"main", "https://CONSOLE.morva.io/", true},
      {"morva-battle-1", "https://console.morva.io/", false},
      {"main", "http://console.morva.io/", false},
      {"main", "https://play.morva.io/", false},
      {"main", "webhost://localhost/index.html", false},
      {"main", "", false},
  };
  for (const auto& [label, page, own] : cases) {
    // The application pointer is null, so the answer has to come from the label and the page
    // address alone.
    EXPECT_EQ(is_own_page(host::CallingWindow{nullptr, label, page}), own) << label << " " << page;
  }
  auto from = [](std::string label, std::string page) {
    host::Invocation call;
    call.window = host::CallingWindow{nullptr, std::move(label), std::move(page)};
    return call;
  };
  // Each refusal breaks one condition: here the label is right and the host is wrong, in the next
  // call the host is right and the label is wrong.
  EXPECT_EQ(morva_app_ready(from("main", "https://a.morva.io/")).error().message,
            "ready: not the application's own page");
  EXPECT_EQ(morva_gate_open(from("x", "https://console.morva.io/")).error().message,
            "gate: not the application's own page");
  EXPECT_TRUE(morva_app_ready(from("main", "https://console.morva.io/")));
}

}  // namespace
}  // namespace shell
