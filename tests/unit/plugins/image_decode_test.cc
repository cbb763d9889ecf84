// What the image commands decode: PNG and ICO only, and nothing whose
// declared size is over the limit.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/gobject.h"
#include "image.h"
#include "plugin_fixture.h"

namespace plugin_tests {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the most significant byte first, as PNG stores its integers: 20000 is appended as 00 00
// 4E 20. The shift is signed so that it can pass below zero and end the loop.
void put_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends one PNG chunk: length, type, data, checksum. The type must supply at least four
// characters.
void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // The length counts the data alone, but the checksum covers type and data together, so the two
  // are joined before crc32 runs.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// An RGBA PNG that declares width x height but carries only the first
// `rows` rows (all transparent black): the header is all a size check needs.
Bytes declared_png(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put_u32(header, width);
  put_u32(header, height);
  // Bit depth 8 and colour type 6, which is RGBA, followed by the default compression, filter and
  // no interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  // Every row is one filter byte plus four bytes per pixel, so 64 rows of width 20000 take 64 x
  // 80001 = 5120064 bytes. The operands are widened to size_t first, which keeps the product out
  // of 32-bit arithmetic.
  const Bytes raw(static_cast<std::size_t>(rows) * (std::size_t{width} * 4 + 1), 0);
  // compressBound gives the worst case to allocate. compress then writes the real length back into
  // packed_size, and the buffer is trimmed to it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  EXPECT_EQ(compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(packed_size);
  put_chunk(out, "IDAT", packed);
  // The end chunk is written only when all the rows are present, so a partial image simply stops
  // after its data.
  if (rows == height) put_chunk(out, "IEND", {});
  return out;
}

// A 2x1 image saved by gdk-pixbuf in `format` (one it can write).
Bytes saved_as(const char* format) {
  const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
  // The pixbuf uses the array in place without copying it, so pixels has to outlive it. The row
  // stride of 8 is two pixels of four bytes.
  host::GRef<GdkPixbuf> pixbuf = host::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 2, 1, 8, nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, nullptr, nullptr)) << format;
  // The buffer comes from GLib's allocator. This owner frees it after the return value has been
  // copied out.
  const host::GCharPtr owned(buffer);
  return Bytes(buffer, buffer + size);
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The figure is the highest resident size the process has reached, in KiB on Linux. It does not
// fall when memory is freed, so even a short-lived allocation leaves its mark.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string write_temp(const std::string& name, const Bytes& bytes) {
  const std::string path = ::testing::TempDir() + name;
  // The length is passed explicitly because image data contains zero bytes.
  EXPECT_TRUE(g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<gssize>(bytes.size()), nullptr));
  return path;
}

using ImageDecode = PluginTest;

TEST_F(ImageDecode, AnOversizedImageIsRefusedBeforeItsPixelsAreDecoded) {
  // 20000 x 20000 would need 1.6 GB of pixels; the refusal comes from the header.
  const Bytes huge = declared_png(20000, 20000, 64);
  const std::string path = write_temp("plugins_huge.png", huge);
  // Taken after the test image has been built and written, so the memory used for that is already
  // in the baseline.
  const long before = peak_rss_kib();
  EXPECT_EQ(call(plugin("image"), "from_bytes", huge).error, "image: the image is too large");
  EXPECT_EQ(call(plugin("image"), "from_path", host::Json{{"path", path}}).error, "image: the image is too large");
  // The bound is 256 MiB, well below the 1.6 GB that a full decode would fill, which leaves room
  // for unrelated growth.
  EXPECT_LT(peak_rss_kib() - before, 256 * 1024) << "the pixels were allocated";
  g_remove(path.c_str());
}

TEST_F(ImageDecode, SidesUpToTheLimitAreDecoded) {
  // One side sits at the limit or one past it while the other is 1, so the limit is tried on width
  // and height separately without a large image.
  const struct {
    std::uint32_t width, height;
    bool ok;
  } cases[] = {
      {host::plugins::kMaxImageSide, 1, true},
      {1, host::plugins::kMaxImageSide, true},
      {host::plugins::kMaxImageSide + 1, 1, false},
      {1, host::plugins::kMaxImageSide + 1, false},
  };
  for (const auto& c : cases) {
    // Passing the height as the row count makes the image complete, so a failure can only come
    // from its size.
    const Answer made = call(plugin("image"), "from_bytes", declared_png(c.width, c.height, c.height));
    EXPECT_EQ(made.ok, c.ok) << c.width << "x" << c.height << ": " << made.error;
    if (!made.ok) {
      EXPECT_EQ(made.error, "image: the image is too large");
    } else {
      EXPECT_EQ(call(plugin("image"), "size", host::Json{{"rid", made.value}}).value,
                (host::Json{{"width", c.width}, {"height", c.height}}));
    }
  }
}

TEST_F(ImageDecode, IcoIsDecodedLikePng) {
  // Both formats keep these fully opaque pixels exactly, which is why one expected RGBA list
  // serves for both.
  for (const char* format : {"png", "ico"}) {
    const Answer made = call(plugin("image"), "from_bytes", saved_as(format));
    ASSERT_TRUE(made.ok) << format << ": " << made.error;
    EXPECT_EQ(call(plugin("image"), "rgba", host::Json{{"rid", made.value}}).value,
              (host::Json{255, 0, 0, 255, 0, 0, 255, 255}))
        << format;
  }
}

TEST_F(ImageDecode, OtherFormatsReachNoDecoder) {
  // Each of these is an image some installed gdk-pixbuf loader would read.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"jpeg", saved_as("jpeg")},
      {"bmp", saved_as("bmp")},
      {"tiff", saved_as("tiff")},
      {"xpm", text_bytes("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n")},
      {"svg", text_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>")},
      {"gif", text_bytes(std::string_view("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14))},
      {"ico without images", Bytes{0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string path = write_temp("plugins_other.img", c.bytes);
    // Bytes and path must be refused with the same text, so that neither way in accepts more
    // formats than the other.
    for (const Answer& answer : {call(plugin("image"), "from_bytes", c.bytes),
                                 call(plugin("image"), "from_path", host::Json{{"path", path}})}) {
      EXPECT_EQ(answer.error, "image: cannot decode the image: not a PNG or ICO image") << c.name;
    }
    g_remove(path.c_str());
  }
}

TEST_F(ImageDecode, ATruncatedOrEmptyImageFails) {
  Bytes cut = saved_as("png");
  // Twenty bytes hold the 8-byte signature, the length and type of the first chunk, and the width.
  // The cut therefore falls inside the header, before the height.
  cut.resize(20);
  const Answer truncated = call(plugin("image"), "from_bytes", cut);
  EXPECT_TRUE(truncated.error.starts_with("image: cannot decode the image: ")) << truncated.error;
  // Empty input has a message of its own and is not reported as a decoding failure.
  EXPECT_EQ(call(plugin("image"), "from_bytes", Bytes{}).error, "image: no image data");
}

}  // namespace
}  // namespace plugin_tests
