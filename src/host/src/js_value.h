// Reading the values that pages post into JSON or bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/invocation.h"
#include "host/result.h"

typedef struct _JSCValue JSCValue;

namespace host {

// The JSON payload of a call. Strings are read through the value API, not
// through JSON text.
Result<Payload> payload_from_js(JSCValue* value);

// A bytes payload: the page sends it as a text of one character per byte,
// since typed arrays do not survive the trip out of the web process.
Result<std::vector<std::uint8_t>> bytes_from_text(std::string_view text);

Result<Json> json_from_js(JSCValue* value);

// The text of a string property, or nullopt when absent or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name);

}  // namespace host
