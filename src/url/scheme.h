// The special schemes and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace url::detail {

bool is_special_scheme(std::string_view scheme);

// Default port of a special scheme; nullopt for "file" and other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url::detail
