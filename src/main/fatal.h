// Fatal errors: the message goes to standard error and the process aborts
// at once, without unwinding.
#pragma once

#include <string_view>

namespace shell {

[[noreturn]] void fatal(std::string_view message);

}  // namespace shell
