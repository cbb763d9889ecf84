/*
 * Checks the script text put in front of the page script: the main window gets a start address and
 * a boot language, further windows the address alone.
 */
#include "init_script.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(InitScript, MainWindowSetsStartAddressAndBootLanguageBeforeThePageScript) {
  // The quote inside the address must come out escaped, or it would end the script's string
  // literal early.
  const std::string script = main_window_init_script("https://console.morva.io/a\"b", "fa");
  const std::string head = "window.__MV_PANEL_URL=\"https://console.morva.io/a\\\"b\";\nwindow.__MV_BOOT_LANG=\"fa\";\n";
  ASSERT_TRUE(script.starts_with(head)) << script;
  EXPECT_EQ(script.substr(head.size()), page_script());
}

TEST(InitScript, FurtherWindowsGetThePanelAddressOnly) {
  const std::string script = further_window_init_script("https://console.morva.io/app/market?standalone=1&sv=1.0.0.12");
  const std::string head = "window.__MV_PANEL_URL=\"https://console.morva.io/app/market?standalone=1&sv=1.0.0.12\";\n";
  ASSERT_TRUE(script.starts_with(head));
  EXPECT_EQ(script.substr(head.size()), page_script());
  // The search covers the page script too, so that must not name the variable either.
  EXPECT_EQ(script.find("__MV_BOOT_LANG"), std::string::npos);
}

}  // namespace
}  // namespace shell
