// Build tool: turns a PNG into the raw pixels the window icon is embedded as,
// 4 bytes a pixel (red, green, blue, alpha, not premultiplied), rows top to
// bottom with no padding.
//
//   rgba_from_png IN.png WIDTH HEIGHT OUT.rgba
//
// The image must have exactly the size given; anything else is an error, so
// a drawing rendered at the wrong size never reaches the binary.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

int fail(const std::string& message) {
  std::fprintf(stderr, "rgba_from_png: %s\n", message.c_str());
  return 1;
}

bool parse_size(const char* text, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > 4096) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: rgba_from_png IN.png WIDTH HEIGHT OUT.rgba");
  int width = 0;
  int height = 0;
  if (!parse_size(argv[2], width) || !parse_size(argv[3], height)) return fail("bad size");

  GError* raw_error = nullptr;
  std::unique_ptr<GdkPixbuf, ObjectUnref> loaded(gdk_pixbuf_new_from_file(argv[1], &raw_error));
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!loaded) return fail(std::string("cannot read ") + argv[1] + ": " + (error ? error->message : "unknown error"));
  if (gdk_pixbuf_get_width(loaded.get()) != width || gdk_pixbuf_get_height(loaded.get()) != height) {
    return fail(std::string(argv[1]) + " is not " + argv[2] + "x" + argv[3]);
  }
  if (gdk_pixbuf_get_bits_per_sample(loaded.get()) != 8 || gdk_pixbuf_get_colorspace(loaded.get()) != GDK_COLORSPACE_RGB) {
    return fail(std::string(argv[1]) + " is not 8-bit RGB");
  }
  // An image without alpha gets an opaque one.
  const std::unique_ptr<GdkPixbuf, ObjectUnref> pixbuf(
      gdk_pixbuf_get_has_alpha(loaded.get()) ? loaded.release() : gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!pixbuf) return fail("out of memory");

  const std::string out_path = argv[4];
  const std::string temp_path = out_path + ".part";
  {
    const std::unique_ptr<std::FILE, FileClose> out(std::fopen(temp_path.c_str(), "wb"));
    if (!out) return fail("cannot write " + temp_path);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
      if (std::fwrite(pixels + row * stride, 1, row_bytes, out.get()) != row_bytes) {
        return fail("cannot write " + temp_path);
      }
    }
    if (std::fflush(out.get()) != 0) return fail("cannot write " + temp_path);
  }
  if (std::rename(temp_path.c_str(), out_path.c_str()) != 0) return fail("cannot write " + out_path);
  return 0;
}
