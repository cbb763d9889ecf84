// Decoded images held as resources: RGBA pixels, 4 bytes a pixel.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/gobject.h"
#include "host/plugins/resource_table.h"
#include "host/result.h"

namespace host::plugins {

// Larger sides than this are refused; it keeps width * height * 4 in range.
inline constexpr std::uint32_t kMaxImageSide = 16384;

class Image final : public Resource {
 public:
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::string_view kind() const override { return "an image"; }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  // A pixbuf of its own copy of the pixels.
  GRef<GdkPixbuf> to_pixbuf() const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgba_;
};

// Checks the sides and that `rgba` holds exactly width * height pixels.
Result<std::shared_ptr<Image>> image_from_rgba(std::uint32_t width, std::uint32_t height,
                                              std::vector<std::uint8_t> rgba);
// Decodes a PNG or ICO image, told apart by its first bytes; other formats
// are refused undecoded. An image whose declared size is over the limit is
// refused before its pixels are decoded.
Result<std::shared_ptr<Image>> decode_image(std::span<const std::uint8_t> bytes);
// The same for the contents of a file.
Result<std::shared_ptr<Image>> load_image(const std::string& path);

}  // namespace host::plugins
