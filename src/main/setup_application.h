// The setup hook: runs once when the event loop is ready and opens the main
// window.
#pragma once

#include <string>

#include "host/app.h"
#include "host/result.h"
#include "own_page.h"

namespace shell {

struct SetupValues {
  std::string window_title;
  std::string start_url;
};

host::Status setup_application(host::App& app, const SetupValues& values);

}  // namespace shell
