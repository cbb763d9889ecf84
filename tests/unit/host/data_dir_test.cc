#include "host/data_dir.h"

#include <gtest/gtest.h>

#include "host/app.h"

namespace host {
namespace {

TEST(DataDir, UnderXdgDataHomeOrLocalShare) {
  EXPECT_EQ(webview_data_dir("io.morva.desktop.market", std::nullopt, "/home/u"),
            "/home/u/.local/share/io.morva.desktop.market");
  EXPECT_EQ(webview_data_dir("io.morva.desktop.market", std::string("/data"), "/home/u"),
            "/data/io.morva.desktop.market");
  EXPECT_EQ(webview_data_dir("io.morva.desktop.market", std::string("/data/"), "/home/u"),
            "/data/io.morva.desktop.market");
  EXPECT_EQ(webview_data_dir("id", std::string(""), "/home/u"), "/home/u/.local/share/id");
}

TEST(LocalPages, LiveOnTheLocalSchemeAtLocalhost) {
  EXPECT_EQ(local_page_url("index.html"), "webhost://localhost/index.html");
  EXPECT_EQ(local_page_url("/index.html"), "webhost://localhost/index.html");
}

}  // namespace
}  // namespace host
