/*
 * Derives the sign-in directory from the environment without touching the file system. Unless an
 * override is set, the name carries a hash of HOME, so programs meet in one directory when they
 * see the same variables.
 */
#include "signin/signin_dir.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/unicode_text.h"

namespace signin {
namespace {

std::string_view env_or_empty(const char* name, bool& is_set) {
  const char* value = std::getenv(name);
  is_set = value != nullptr;
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

// The low 32 bits of a product depend on the low 32 bits of its factors, so this yields the lower
// half of 64-bit FNV-1a without 64-bit arithmetic.
std::uint32_t fnv1a_low32(std::string_view bytes) {
  std::uint32_t hash = 0x84222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x1b3u;
  }
  return hash;
}

std::filesystem::path signin_dir() {
  bool is_set = false;
  const std::string_view override_dir = env_or_empty("MORVA_SIGNIN_DIR", is_set);
  if (!override_dir.empty()) return std::filesystem::path(std::string(override_dir));

  std::filesystem::path base;
  const std::string_view runtime_dir = env_or_empty("XDG_RUNTIME_DIR", is_set);
  // An empty runtime directory is treated like an unset one.
  if (!runtime_dir.empty()) {
    base = std::string(runtime_dir);
  } else {
    const std::string_view tmpdir = env_or_empty("TMPDIR", is_set);
    base = is_set ? std::string(tmpdir) : std::string("/tmp");
  }

  const std::string_view home = env_or_empty("HOME", is_set);
  const std::uint32_t hash = is_set && text::is_valid_utf8(home) ? fnv1a_low32(home)
                                                                 : fnv1a_low32({});
  // The name takes 13 characters plus 8 hex digits and a NUL, 22 bytes in all.
  char name[32];
  std::snprintf(name, sizeof name, "morva-signin-%08x", hash);
  return base / name;
}

}  // namespace signin
