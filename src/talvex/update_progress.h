// The progress of the shell's own update download, as the pages hear it.
#pragma once

#include <cstdint>

#include "host/json.h"
#include "host/result.h"

namespace host {
class App;
}

namespace talvex {

inline constexpr const char* kUpdateProgressEvent = "morva://update-progress";

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;  // 0 when unknown
  std::int32_t percent = -1;
};

// -1 when total is 0; else received / total * 100 rounded half away from
// zero, at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);

// {"received":..,"total":..,"percent":..}, keys in that order.
nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress);

// Sends the progress to every page of the application.
host::Status emit_update_progress(host::App* app, const UpdateProgress& progress);

}  // namespace talvex
