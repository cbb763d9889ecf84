// The operating system's description of an error number, in the one form
// command answers use: "No such file or directory (os error 2)".
#pragma once

#include <string>

#include "host/result.h"

namespace host {

std::string os_error_text(int error_number);

// An I/O error carrying that text.
Error os_error(int error_number);

}  // namespace host
