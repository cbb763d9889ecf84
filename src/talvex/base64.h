// Decoding the base64 text of a download chunk.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace talvex {

// Standard alphabet. Tab, line feed, carriage return and space are skipped;
// the first "=" ends the text (padding is optional and not checked); leftover
// bits of an incomplete group are dropped. Any other byte fails with
// "bad base64". The output is reserved once and never grows.
host::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace talvex
