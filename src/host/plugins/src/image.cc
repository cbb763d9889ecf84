#include "image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "host/os_error.h"

namespace host::plugins {
namespace {

// Reads the next bytes of the encoded image into the buffer; 0 at the end.
using ReadSome = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

// The loader gets the bytes in pieces of this size, so that it can be stopped
// as soon as the header has told the size.
constexpr std::size_t kPieceBytes = 64 * 1024;

// The gdk-pixbuf loader for the format the first bytes show, of the two the
// image commands are for; nullptr for anything else. No other installed
// loader ever sees the bytes.
const char* loader_type(std::span<const std::uint8_t> head) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // ICO: reserved 0, type 1 (icon), then at least one image.
  static constexpr std::uint8_t kIco[] = {0, 0, 1, 0};
  const auto starts_with = [head](std::span<const std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts_with(kPng)) return "png";
  if (starts_with(kIco) && head.size() >= 6 && (head[4] != 0 || head[5] != 0)) return "ico";
  return nullptr;
}

struct SizeGuard {
  bool refused = false;
};

// Called by the loader once the header is read, before the pixels are
// allocated or decoded.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  if (width > 0 && height > 0 && static_cast<std::uint32_t>(width) <= kMaxImageSide &&
      static_cast<std::uint32_t>(height) <= kMaxImageSide) {
    return;
  }
  static_cast<SizeGuard*>(data)->refused = true;
  // A zero size tells the loader to stop before it allocates anything.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Fills `buffer` as far as the input goes; the count read.
Result<std::size_t> read_piece(const ReadSome& read, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto count = read(buffer.subspan(filled));
    if (!count) return count.error();
    if (count.value() == 0) break;
    filled += count.value();
  }
  return filled;
}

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

Result<std::shared_ptr<Image>> decode_from(const ReadSome& read) {
  std::vector<std::uint8_t> piece(kPieceBytes);
  auto size = read_piece(read, piece);
  if (!size) return size.error();
  if (size.value() == 0) return Error{"image: no image data"};
  const char* type = loader_type(std::span<const std::uint8_t>(piece).first(size.value()));
  if (!type) return Error{"image: cannot decode the image: not a PNG or ICO image"};

  GError* raw_error = nullptr;
  GRef<GdkPixbufLoader> loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type, &raw_error));
  const GErrorPtr type_error(raw_error);
  if (!loader) {
    return Error{std::string("image: cannot decode the image: ") + (type_error ? type_error->message : type)};
  }
  SizeGuard guard;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &guard);

  GErrorPtr write_error;
  std::optional<Error> read_error;
  std::size_t count = size.value();
  while (count > 0) {
    raw_error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), piece.data(), count, &raw_error);
    write_error.reset(raw_error);
    if (!written || guard.refused) break;
    auto next = read_piece(read, piece);
    if (!next) {
      read_error = next.error();
      break;
    }
    count = next.value();
  }
  // The loader must be closed whatever happened before.
  raw_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw_error);
  const GErrorPtr close_error(raw_error);
  g_signal_handlers_disconnect_by_data(loader.get(), &guard);

  if (guard.refused) return Error{"image: the image is too large"};
  if (read_error) return *read_error;
  if (write_error || !closed) {
    const GError* error = write_error ? write_error.get() : close_error.get();
    return Error{std::string("image: cannot decode the image: ") + (error ? error->message : "unknown error")};
  }
  return from_pixbuf(gdk_pixbuf_loader_get_pixbuf(loader.get()));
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
  return decode_from([&bytes](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
    const std::size_t count = std::min(buffer.size(), bytes.size());
    if (count > 0) std::memcpy(buffer.data(), bytes.data(), count);
    bytes = bytes.subspan(count);
    return count;
  });
}

Result<std::shared_ptr<Image>> load_image(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"image: cannot read " + path + ": " + os_error_text(errno), ErrorKind::Io};
  const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* owned) { ::close(*owned); });
  return decode_from([&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
    for (;;) {
      const ssize_t count = ::read(fd, buffer.data(), buffer.size());
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) return Error{"image: cannot read " + path + ": " + os_error_text(errno), ErrorKind::Io};
    }
  });
}

}  // namespace host::plugins
