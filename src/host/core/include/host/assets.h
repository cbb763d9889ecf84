// Pages the program carries inside itself, brotli-compressed, by page path.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

class AssetTable {
 public:
  // `compressed` must outlive the table (it is static data of the binary).
  void add(std::string path, std::span<const unsigned char> compressed);

  bool contains(std::string_view path) const;
  std::size_t size() const { return entries_.size(); }

  // The page at `path` (absolute, beginning with "/"), decompressed; nullopt
  // when there is no such asset or its data does not decompress.
  std::optional<std::string> load(std::string_view path) const;

 private:
  std::map<std::string, std::span<const unsigned char>, std::less<>> entries_;
};

// The MIME type served for a page path, by its extension.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace host
