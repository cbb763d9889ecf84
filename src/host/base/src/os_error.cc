#include "host/os_error.h"

#include <cstring>

namespace host {
namespace {

// strerror_r comes in two flavours; either way the text ends up in `buffer`
// or is returned.
[[maybe_unused]] const char* pick(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* pick(const char* result, const char*) { return result; }

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  const char* text = pick(strerror_r(error_number, buffer, sizeof buffer), buffer);
  std::string message = text && *text ? text : "Unknown error " + std::to_string(error_number);
  return message + " (os error " + std::to_string(error_number) + ")";
}

Error os_error(int error_number) { return Error{os_error_text(error_number), ErrorKind::Io}; }

}  // namespace host
