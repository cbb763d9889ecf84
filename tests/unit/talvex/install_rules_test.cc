#include "install_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talvex {
namespace {

struct SizeCase {
  std::optional<std::uint64_t> size;  // none: the file could not be examined
  std::uint64_t total;
  std::uint64_t received;
  bool complete;              // the catalogue's acceptance
  std::string update_answer;  // the update's check; empty when fine
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << "size " << (c.size ? std::to_string(*c.size) : "none") << ", total " << c.total << ", received "
      << c.received;
}

class SizeChecks : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeChecks, AcceptOnlyWhatWasReceivedAndAnnounced) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(download_complete(c.size, c.total, c.received), c.complete);
  EXPECT_EQ(std::string(update_size_problem(c.size, c.total, c.received).value_or("")), c.update_answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeChecks,
    testing::Values(SizeCase{1000, 1000, 1000, true, ""}, SizeCase{7, 0, 7, true, ""},
                    SizeCase{0, 0, 0, false, "incomplete download"}, SizeCase{0, 5, 0, false, "incomplete download"},
                    SizeCase{std::nullopt, 0, 7, false, "incomplete download"},
                    SizeCase{8, 0, 7, false, "incomplete download"}, SizeCase{6, 0, 7, false, "incomplete download"},
                    SizeCase{900, 1000, 900, false, "size mismatch"},
                    // The file's own size is checked first.
                    SizeCase{950, 1000, 900, false, "incomplete download"},
                    SizeCase{5 << 20, (5 << 20) + 4097, 5 << 20, false, "size mismatch"},
                    SizeCase{12, 10, 12, false, "size mismatch"}));

struct KindCase {
  std::string path;
  std::string kind;
  PackageKind expected;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.path << " kind '" << c.kind << "'"; }

class PackageKinds : public testing::TestWithParam<KindCase> {};

TEST_P(PackageKinds, ByThePathOrForcedToAppImage) {
  EXPECT_EQ(package_kind(GetParam().path, GetParam().kind), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackageKinds,
    testing::Values(KindCase{"/tmp/morva-talvex/Tool-2.1.AppImage", "", PackageKind::AppImage},
                    KindCase{"/tmp/morva-talvex/tool.APPIMAGE", "", PackageKind::AppImage},
                    KindCase{"/tmp/morva-talvex/tool.deb", "", PackageKind::Debian},
                    KindCase{"/tmp/morva-talvex/tool.DEB", "deb", PackageKind::Debian},
                    KindCase{"/tmp/morva-talvex/tool.deb", "AppImage", PackageKind::AppImage},
                    KindCase{"/tmp/morva-talvex/tool.exe", "aPPimage", PackageKind::AppImage},
                    KindCase{"/tmp/morva-talvex/tool.exe", "", PackageKind::Unknown},
                    KindCase{"/tmp/morva-talvex/tool.msi", "deb", PackageKind::Unknown},
                    KindCase{"/tmp/morva-talvex/tool.exe", "appimage ", PackageKind::Unknown}));

TEST(UpdateStart, ByTheFileName) {
  EXPECT_EQ(update_start("Setup.exe"), UpdateStart::WindowsInstaller);
  EXPECT_EQ(update_start("setup.MSI"), UpdateStart::WindowsInstaller);
  EXPECT_EQ(update_start("Shell-2.0.AppImage"), UpdateStart::AppImage);
  EXPECT_EQ(update_start("Shell-2.0.APPIMAGE"), UpdateStart::AppImage);
  EXPECT_EQ(update_start("shell.deb"), UpdateStart::Opener);
  EXPECT_EQ(update_start(""), UpdateStart::Opener);
}

}  // namespace
}  // namespace talvex
