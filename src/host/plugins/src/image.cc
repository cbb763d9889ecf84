#include "image.h"

#include <cstring>

namespace host::plugins {
namespace {

Result<std::shared_ptr<Image>> from_pixbuf(GdkPixbuf* decoded) {
  if (!decoded) return Error{"image: nothing was decoded"};
  GRef<GdkPixbuf> rgba_pixbuf = gdk_pixbuf_get_has_alpha(decoded)
                                    ? GRef<GdkPixbuf>::retain(decoded)
                                    : GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  GdkPixbuf* pixbuf = rgba_pixbuf.get();
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    return Error{"image: unsupported pixel format"};
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxImageSide ||
      static_cast<std::uint32_t>(height) > kMaxImageSide) {
    return Error{"image: the image is too large"};
  }
  const auto row_bytes = static_cast<std::size_t>(width) * 4;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> rgba(row_bytes * static_cast<std::size_t>(height));
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    std::memcpy(rgba.data() + row * row_bytes, pixels + row * stride, row_bytes);
  }
  return std::make_shared<Image>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                 std::move(rgba));
}

}  // namespace

GRef<GdkPixbuf> Image::to_pixbuf() const {
  GBytesPtr bytes(g_bytes_new(rgba_.data(), rgba_.size()));
  return GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          static_cast<int>(width_), static_cast<int>(height_),
                                                          static_cast<int>(width_ * 4)));
}

Result<std::shared_ptr<Image>> image_from_rgba(std::uint32_t width, std::uint32_t height,
                                              std::vector<std::uint8_t> rgba) {
  if (width == 0 || height == 0) return Error{"image: width and height must be at least 1"};
  if (width > kMaxImageSide || height > kMaxImageSide) return Error{"image: the image is too large"};
  const std::size_t expected = static_cast<std::size_t>(width) * height * 4;
  if (rgba.size() != expected) {
    return Error{"image: expected " + std::to_string(expected) + " bytes of RGBA data for " + std::to_string(width) +
                 "x" + std::to_string(height) + ", got " + std::to_string(rgba.size())};
  }
  return std::make_shared<Image>(width, height, std::move(rgba));
}

Result<std::shared_ptr<Image>> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Error{"image: no image data"};
  GRef<GdkPixbufLoader> loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  GError* raw_error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw_error);
  GErrorPtr write_error(raw_error);
  raw_error = nullptr;
  // The loader must be closed even when writing failed.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw_error);
  GErrorPtr close_error(raw_error);
  if (!written || !closed) {
    const GError* error = write_error ? write_error.get() : close_error.get();
    return Error{std::string("image: cannot decode the image: ") + (error ? error->message : "unknown format")};
  }
  return from_pixbuf(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

Result<std::shared_ptr<Image>> load_image(const std::string& path) {
  GError* raw_error = nullptr;
  GRef<GdkPixbuf> pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), &raw_error));
  GErrorPtr error(raw_error);
  if (!pixbuf) return Error{"image: cannot read " + path + ": " + (error ? error->message : "unknown error")};
  return from_pixbuf(pixbuf.get());
}

}  // namespace host::plugins
