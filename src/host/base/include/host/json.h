// The JSON value type of command arguments, results and event payloads.
#pragma once

#include <nlohmann/json.hpp>

namespace host {

using Json = nlohmann::json;

}  // namespace host
