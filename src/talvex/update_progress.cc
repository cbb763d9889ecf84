#include "update_progress.h"

#include <algorithm>
#include <cmath>

#include "host/app.h"

namespace talvex {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
  return {received, total, progress_percent(received, total)};
}

nlohmann::ordered_json update_progress_payload(const UpdateProgress& progress) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["received"] = progress.received;
  payload["total"] = progress.total;
  payload["percent"] = progress.percent;
  return payload;
}

host::Status emit_update_progress(host::App* app, const UpdateProgress& progress) {
  if (!app) return host::Error{"the application is gone", host::ErrorKind::Gone};
  app->emit_ordered(kUpdateProgressEvent, update_progress_payload(progress));
  return host::success();
}

}  // namespace talvex
