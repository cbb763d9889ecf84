// The check of the file name a page asks a download to be stored under.
#pragma once

#include <string>
#include <string_view>

#include "host/result.h"

namespace talvex {

// The name after its last "/" or "\", with only A-Z, a-z, 0-9, "-", "." and
// "_" kept and the dots at both ends removed; it must be 1 to 128 bytes and
// end, in any letter case, with ".exe", ".msi", ".appimage" or ".deb".
// Fails with "bad installer name" or "unsupported installer kind".
host::Result<std::string> sanitize_installer_name(std::string_view requested);

}  // namespace talvex
