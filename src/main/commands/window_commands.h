// Page script shapes its own window and opens more windows on the
// platform's pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/command_table.h"
#include "host/window_options.h"

namespace shell {

inline constexpr std::string_view kDefaultFurtherLabel = "morva-game";
// The product name in Persian script.
inline constexpr std::string_view kDefaultWindowTitle = "\xD9\x85\xD9\x88\xD8\xB1\xD9\x81\xD8\xA7";

// Keeps ASCII letters, digits, "_" and "-", at most 48 of them; a label that
// is missing or ends up empty becomes "morva-game".
std::string further_window_label(const std::optional<std::string>& requested);

// The "size" op's clamps, and those of a new further window.
host::LogicalSize clamp_control_size(std::optional<double> width, std::optional<double> height);
host::LogicalSize clamp_new_window_size(std::optional<double> width, std::optional<double> height);

// Task commands: they run on a worker thread and hand their window work to
// the main thread.
host::CommandResult morva_window_ctl(const host::Invocation& call, std::string op, std::optional<double> width,
                                     std::optional<double> height);
host::CommandResult morva_open_window(const host::Invocation& call, std::string url, std::optional<double> width,
                                      std::optional<double> height, std::optional<std::string> label,
                                      std::optional<std::string> title);

// Main-thread command.
host::CommandResult morva_open_app_window(const host::Invocation& call, std::string url);

}  // namespace shell
