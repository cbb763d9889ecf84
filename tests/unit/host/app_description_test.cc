/*
 * Builds the application context from the embedded asset table and checks its constants, its icon
 * and the single page it can serve.
 */
#include "config/app_description.h"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(AppDescription, CarriesTheConstantsOfThisBuild) {
  const host::AppContext context = build_app_context(embedded_asset_table());
  EXPECT_EQ(context.settings.product_name, "Morva-market");
  EXPECT_EQ(context.settings.identifier, "io.morva.desktop.market");
  EXPECT_EQ(context.settings.version, "1.0.0");
  EXPECT_TRUE(context.settings.global_page_api);
  EXPECT_FALSE(context.settings.desktop_application_id);
  EXPECT_EQ(context.package.version, (host::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(context.package.crate_name, "morva_market");
  // The three escaped bytes are one em dash in UTF-8, so the expected text does not depend on the
  // encoding of this source file.
  EXPECT_EQ(context.package.description, "Morva desktop standalone \xE2\x80\x94 market");
  EXPECT_EQ(context.default_window_icon.width, 32);
  EXPECT_EQ(context.default_window_icon.height, 32);
  // 32 by 32 pixels at four bytes each: 32 * 32 * 4 = 4096.
  EXPECT_EQ(context.default_window_icon.pixels.size(), 4096u);
  EXPECT_EQ(context.settings.bundle_icons.size(), 5u);
}

TEST(AppDescription, ServesTheStubPageDecompressedAndNothingElse) {
  const host::AppContext context = build_app_context(embedded_asset_table());
  ASSERT_EQ(context.assets.size(), 1u);
  const auto page = context.assets.load("/index.html");
  ASSERT_TRUE(page);
  // The exact length pins the page: an edit that makes it longer or shorter has to change this
  // number too.
  EXPECT_EQ(page->size(), 472u);
  EXPECT_TRUE(page->starts_with("<!doctype html>"));
  EXPECT_NE(page->find("<body></body>"), std::string::npos);
  EXPECT_FALSE(context.assets.load("/other.html"));
  // A lookup path needs its leading slash; the same name without it finds nothing.
  EXPECT_FALSE(context.assets.load("index.html"));
  EXPECT_EQ(host::mime_type_for_path("/index.html"), "text/html");
}

}  // namespace
}  // namespace config
