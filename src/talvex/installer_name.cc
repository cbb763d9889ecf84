#include "installer_name.h"

#include <array>

namespace talvex {
namespace {

constexpr std::size_t kLongestName = 128;
constexpr std::array<std::string_view, 4> kSuffixes = {".exe", ".msi", ".appimage", ".deb"};

constexpr bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

host::Result<std::string> sanitize_installer_name(std::string_view requested) {
  const std::size_t cut = requested.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? requested : requested.substr(cut + 1);

  std::string name;
  for (const char c : last) {
    if (kept(c)) name.push_back(c);
  }
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return host::Error{"bad installer name"};
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  if (name.size() > kLongestName) return host::Error{"bad installer name"};

  std::string lower = name;
  for (char& c : lower) c = ascii_lower(c);
  for (const std::string_view suffix : kSuffixes) {
    if (std::string_view(lower).ends_with(suffix)) return name;
  }
  return host::Error{"unsupported installer kind"};
}

}  // namespace talvex
