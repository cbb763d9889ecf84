// Core plugins: named groups of commands the host itself answers, reached
// from pages as "plugin:<name>|<command>".
#pragma once

#include <functional>
#include <map>
#include <string>

#include "host/invocation.h"

namespace host {

// Takes the call; must answer it exactly once (now or later, from any thread).
// Runs on the main thread.
using CoreCommand = std::function<void(Invocation call)>;

struct CorePlugin {
  std::string name;
  std::map<std::string, CoreCommand, std::less<>> commands;
};

}  // namespace host
