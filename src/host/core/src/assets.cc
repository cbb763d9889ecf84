/*
 * Keeps a table of compressed pages by path, unpacks them on request and picks MIME types by
 * extension. AssetTable::add stores only a view of the bytes, and each AssetTable::load
 * decompresses them afresh, without caching the result.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace host {

void AssetTable::add(std::string path, std::span<const unsigned char> compressed) {
  // Adding a path again replaces its earlier data.
  entries_.insert_or_assign(std::move(path), compressed);
}

bool AssetTable::contains(std::string_view path) const { return entries_.find(path) != entries_.end(); }

std::optional<std::string> AssetTable::load(std::string_view path) const {
  const auto entry = entries_.find(path);
  if (entry == entries_.end()) return std::nullopt;

  struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
  };
  // The owning pointer frees the decoder on every return path.
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  std::array<std::uint8_t, 16384> buffer{};
  const std::uint8_t* next_in = entry->second.data();
  std::size_t available_in = entry->second.size();
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Output is collected before the status is examined, since the final round can carry data too.
    // A 40000-byte page needs at least three rounds of the 16384-byte buffer.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input was supplied at the start, so a request for more means the data is cut short;
      // the partial output is discarded.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::string_view mime_type_for_path(std::string_view path) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html"},          {".htm", "text/html"},     {".js", "text/javascript"},
      {".mjs", "text/javascript"},     {".css", "text/css"},      {".json", "application/json"},
      {".svg", "image/svg+xml"},       {".png", "image/png"},     {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},   {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : kTypes) {
    // The length test keeps the subtraction from wrapping below zero. The comparison is
    // case-sensitive, so "/a.HTML" falls through to the generic type.
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace host
