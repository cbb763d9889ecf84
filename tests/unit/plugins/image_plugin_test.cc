/*
 * Drives the image commands by name and checks the exact pixels, sizes and error texts they answer
 * with. A command that makes an image answers with a resource id, which the later size, rgba and
 * close calls pass back as rid. The ids are shared between plugins: one closed through the
 * resources plugin is no longer known to the image plugin.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <glib/gstdio.h>

#include "host/gobject.h"
#include "plugin_fixture.h"

namespace plugin_tests {
namespace {

using ImagePlugin = PluginTest;

// A 2x1 PNG: one opaque red pixel, one half transparent blue one.
std::vector<std::uint8_t> tiny_png() {
  // The alpha of 128 makes a lossy round trip visible: if colours were multiplied by alpha, the
  // blue pixel would come back as 0, 0, 128, 128.
  const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
  host::GRef<GdkPixbuf> pixbuf = host::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 2, 1, 8, nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
  const host::GCharPtr owned(buffer);
  return std::vector<std::uint8_t>(buffer, buffer + size);
}

TEST_F(ImagePlugin, NewRgbaSizeRoundTrip) {
  // Twelve values are 3 x 1 pixels of four channels. They all differ, so swapped channels or
  // shifted pixels would change the list that comes back.
  const host::Json rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Answer made = call(plugin("image"), "new", host::Json{{"rgba", rgba}, {"width", 3}, {"height", 1}});
  ASSERT_TRUE(made.ok) << made.error;
  const host::Json rid = {{"rid", made.value}};
  EXPECT_EQ(call(plugin("image"), "rgba", rid).value, rgba);
  EXPECT_EQ(call(plugin("image"), "size", rid).value, (host::Json{{"width", 3}, {"height", 1}}));
}

TEST_F(ImagePlugin, NewRefusesWrongSizesAndBytes) {
  const auto& image = plugin("image");
  // A 1x1 image needs 1 x 1 x 4 = 4 bytes, and the message names both the expected and the
  // received count.
  EXPECT_EQ(call(image, "new", host::Json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}).error,
            "image: expected 4 bytes of RGBA data for 1x1, got 3");
  // An empty list does match 0 x 0 x 4 bytes, so this refusal has to come from the zero sides and
  // not from the byte count.
  EXPECT_FALSE(call(image, "new", host::Json{{"rgba", host::Json::array()}, {"width", 0}, {"height", 0}}).ok);
  // 256 does not fit in a byte. It is refused while the arguments are decoded, hence the invalid
  // args text in place of the plugin's own prefix.
  EXPECT_EQ(call(image, "new", host::Json{{"rgba", {256, 0, 0, 0}}, {"width", 1}, {"height", 1}}).error,
            "invalid args `rgba` for command `new`: invalid type: integer `256`, expected u8");
  // Sides whose product would not fit are refused before any allocation.
  EXPECT_FALSE(call(image, "new", host::Json{{"rgba", {0, 0, 0, 0}}, {"width", 4294967295u}, {"height", 4294967295u}}).ok);
}

TEST_F(ImagePlugin, FromBytesDecodesPngFromListOrRawPayload) {
  const std::vector<std::uint8_t> png = tiny_png();
  // A payload is either JSON with a bytes list or the raw bytes themselves. Both must lead to the
  // same image.
  std::vector<host::Payload> payloads;
  payloads.emplace_back(host::Json{{"bytes", png}});
  payloads.emplace_back(png);
  for (const host::Payload& payload : payloads) {
    const Answer made = call(plugin("image"), "from_bytes", payload);
    ASSERT_TRUE(made.ok) << made.error;
    const host::Json rid = {{"rid", made.value}};
    EXPECT_EQ(call(plugin("image"), "size", rid).value, (host::Json{{"width", 2}, {"height", 1}}));
    EXPECT_EQ(call(plugin("image"), "rgba", rid).value, (host::Json{255, 0, 0, 255, 0, 0, 255, 128}));
  }
  // Four bytes that form a valid list but no image pass argument decoding and fail in the decoder.
  // Only the start of the message is compared.
  const Answer garbage = call(plugin("image"), "from_bytes", host::Json{{"bytes", {1, 2, 3, 4}}});
  EXPECT_FALSE(garbage.ok);
  EXPECT_TRUE(garbage.error.starts_with("image: cannot decode the image")) << garbage.error;
}

TEST_F(ImagePlugin, FromPathReadsAFileAndReportsAMissingOne) {
  const std::vector<std::uint8_t> png = tiny_png();
  const std::string path = ::testing::TempDir() + "plugins_tiny.png";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(png.data()),
                                  static_cast<gssize>(png.size()), nullptr));
  const Answer made = call(plugin("image"), "from_path", host::Json{{"path", path}});
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(call(plugin("image"), "size", host::Json{{"rid", made.value}}).value["width"], 2);
  // Removing the file turns the same path into the missing-file case for the next call.
  g_remove(path.c_str());
  EXPECT_FALSE(call(plugin("image"), "from_path", host::Json{{"path", path}}).ok);
}

TEST_F(ImagePlugin, ClosedResourcesAreGone) {
  const Answer made = call(plugin("image"), "new", host::Json{{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.ok);
  const host::Json rid = {{"rid", made.value}};
  // The image was made by one plugin and is closed through another, which works only because both
  // use the same table of resources.
  EXPECT_TRUE(call(plugin("resources"), "close", rid).ok);
  const std::string gone = "resource id " + made.value.dump() + " is invalid";
  EXPECT_EQ(call(plugin("image"), "size", rid).error, gone);
  // Closing twice is an error with the same text as any other use of a dead id, not a silent
  // success.
  EXPECT_EQ(call(plugin("resources"), "close", rid).error, gone);
  // A negative id fails as an argument of the wrong type, before any lookup, so the message
  // differs from that for an unknown id.
  EXPECT_EQ(call(plugin("resources"), "close", host::Json{{"rid", -1}}).error,
            "invalid args `rid` for command `close`: invalid type: integer `-1`, expected u32");
}

}  // namespace
}  // namespace plugin_tests
