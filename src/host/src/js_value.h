// Reading the values that pages post into JSON or bytes.
#pragma once

#include <string>

#include "host/invocation.h"
#include "host/result.h"

typedef struct _JSCValue JSCValue;

namespace host {

// A typed array or ArrayBuffer becomes bytes; anything else JSON. Strings
// are read through the value API, not through JSON text.
Result<Payload> payload_from_js(JSCValue* value);

Result<Json> json_from_js(JSCValue* value);

// The text of a string property, or nullopt when absent or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name);

}  // namespace host
