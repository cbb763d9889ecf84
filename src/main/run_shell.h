// The program's entry point: from process start to the event loop.
#pragma once

namespace shell {

[[noreturn]] void run_shell(int argc, char** argv);

}  // namespace shell
