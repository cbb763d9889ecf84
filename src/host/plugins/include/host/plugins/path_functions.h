// POSIX path text operations of the path plugin. They work on the text
// alone: nothing touches the file system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host::plugins::paths {

// Collapses repeated "/", drops "." parts and resolves ".." against the part
// before it; ".." above the root of an absolute path is dropped, above the
// start of a relative one it is kept. "" and a path that cancels out become
// ".". No trailing "/" (except the root itself).
std::string normalize(std::string_view path);

// The non-empty parts joined with "/" and normalized; "." when all are empty.
std::string join(std::span<const std::string> parts);

// Processes the parts from right to left until one is absolute, puts `cwd`
// before them when none is, and normalizes.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);

// All but the last part: "/a/b" -> "/a", "a" -> ".", "/" -> "/".
std::string dirname(std::string_view path);

// The last part, trailing "/" ignored; with `ext` ("txt" or ".txt") the
// extension is removed when the name ends in it and is more than it.
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);

// The extension of the last part without its dot: "a/b.tar.gz" -> "gz";
// "" when there is none (".bashrc" has none).
std::string extname(std::string_view path);

bool is_absolute(std::string_view path);

}  // namespace host::plugins::paths
