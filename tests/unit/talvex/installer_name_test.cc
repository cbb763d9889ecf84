#include "installer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace talvex {
namespace {

struct Case {
  std::string requested;
  std::string answer;  // the cleaned name or the error text
  bool ok = true;
};

void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.requested); }

class SanitizeInstallerName : public testing::TestWithParam<Case> {};

TEST_P(SanitizeInstallerName, CleansOrRefuses) {
  const Case& c = GetParam();
  const auto cleaned = sanitize_installer_name(c.requested);
  ASSERT_EQ(cleaned.ok(), c.ok) << c.requested;
  EXPECT_EQ(cleaned ? cleaned.value() : cleaned.error().message, c.answer) << c.requested;
}

const std::string kStem128 = std::string(124, 'a');  // with ".deb": 128 bytes

INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeInstallerName,
    testing::Values(Case{"../../x/Setup.EXE", "Setup.EXE"}, Case{"C:\\Temp\\tool.msi", "tool.msi"},
                    Case{"dir/", "bad installer name", false}, Case{"dir\\", "bad installer name", false},
                    Case{"", "bad installer name", false}, Case{"...", "bad installer name", false},
                    Case{"my app (1).deb", "myapp1.deb"},
                    Case{"\xd8\xa8\xd8\xa7\xd8\xb2\xd8\xa7\xd8\xb1.deb", "unsupported installer kind", false},
                    Case{"...appimage", "unsupported installer kind", false}, Case{"tool.deb.", "tool.deb"},
                    Case{"..Tool-2.1_x.AppImage..", "Tool-2.1_x.AppImage"}, Case{"a\tb\n.exe", "ab.exe"},
                    Case{kStem128 + ".deb", kStem128 + ".deb"},
                    Case{kStem128 + "a.deb", "bad installer name", false},
                    Case{"/x/" + kStem128 + "\xc3\xa9.deb", kStem128 + ".deb"},
                    Case{"tool.zip", "unsupported installer kind", false},
                    Case{"tool.deb.zip", "unsupported installer kind", false},
                    Case{"deb", "unsupported installer kind", false}));

}  // namespace
}  // namespace talvex
