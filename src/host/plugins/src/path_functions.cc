/*
 * Handles slash-separated paths purely as text, without touching the file system, so symbolic
 * links are not followed. join and resolve glue their parts together and leave the cleaning up to
 * normalize, which works on the pieces from split.
 */
#include "host/plugins/path_functions.h"

#include <vector>

namespace host::plugins::paths {
namespace {

// The pieces are views into `path`, which must outlive them. Empty pieces are dropped, so "/a//b/"
// gives "a" and "b".
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Stops at one character, so "///" becomes "/" and the root is not lost.
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> kept;
  for (std::string_view part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // "/a/b/../../c" becomes "/c". Leading ".." pieces stay in a relative path, as in "../../x",
      // but are dropped at the root.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Walks from the right and stops at the first absolute part: "/a", "/c", "../d" gives "/c/../d",
  // then "/d".
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = is_absolute(*it);
  }
  if (!absolute) resolved = resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved;
  return normalize(resolved);
}

std::string dirname(std::string_view path) {
  path = trim_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view head = trim_trailing_slashes(path.substr(0, slash));
  // Only the root lies before the slash, as in "/a".
  if (head.empty()) return "/";
  return std::string(head);
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (ext && !ext->empty()) {
    std::string suffix = ext->front() == '.' ? std::string(*ext) : "." + std::string(*ext);
    // The name must be longer than the suffix, so ".txt" with "txt" stays whole.
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, so ".profile" has no extension, while "a.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

}  // namespace host::plugins::paths
