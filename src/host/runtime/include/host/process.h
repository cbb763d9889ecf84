// Starting programs as child processes: from an argument list, never through
// a shell, with changes to the environment and a choice for each standard
// stream; then either reaped in the background or waited for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace host {

// Where a standard stream of the child goes: shared with this process, or
// to /dev/null.
enum class Stream { Inherit, Null };

// One change to the environment the child gets; the rest passes unchanged.
struct EnvChange {
  std::string name{};
  std::optional<std::string> value{};  // none: the variable is removed

  static EnvChange set(std::string name, std::string value) { return {std::move(name), std::move(value)}; }
  static EnvChange remove(std::string name) { return {std::move(name), std::nullopt}; }
};

struct ProcessSpec {
  // A path, or a name without a slash, looked up on this process's PATH.
  std::string program{};
  // The arguments after the program's own name, passed exactly as they are.
  std::vector<std::string> args{};
  // Applied in order to this process's environment.
  std::vector<EnvChange> env{};
  Stream input = Stream::Null;
  Stream output = Stream::Inherit;
  Stream errors = Stream::Inherit;
};

// How a child ended: by itself with `code`, or by `signal` (non-zero).
struct ExitStatus {
  int code = 0;
  int signal = 0;
};

// Starts the program and answers its pid; a thread of the runtime reaps it
// when it ends, so it never stays a zombie. A program that cannot be started
// answers an error of kind Io with the system's text, such as "No such file
// or directory (os error 2)".
Result<int> start_process(const ProcessSpec& spec);

// Starts the program and waits for it to end. Only the calling thread
// waits: tasks call it through run_blocking.
Result<ExitStatus> run_process(const ProcessSpec& spec);

}  // namespace host
