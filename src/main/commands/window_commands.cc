#include "window_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "config/build_config.h"
#include "host/app.h"
#include "host/os_error.h"
#include "host/process.h"
#include "host/tasks.h"
#include "host/window_handle.h"
#include "init_script.h"
#include "url/url.h"

namespace shell {

host::LogicalSize clamp_control_size(std::optional<double> width, std::optional<double> height) {
  return {std::clamp(width.value_or(1280), 320.0, 7680.0), std::clamp(height.value_or(800), 240.0, 4320.0)};
}

host::LogicalSize clamp_new_window_size(std::optional<double> width, std::optional<double> height) {
  return {std::clamp(width.value_or(1280), 480.0, 7680.0), std::clamp(height.value_or(800), 360.0, 4320.0)};
}

namespace {

host::Json null_json() { return host::Json(nullptr); }

// An https address on the platform host (ports are not compared).
host::Result<url::Url> platform_address(const std::string& address, std::string_view no_panel,
                                        std::string_view bad_address, std::string_view foreign) {
  const auto panel = url::parse(config::kPanelAddress);
  if (!panel) return host::Error{std::string(no_panel)};
  auto parsed = url::parse(address);
  if (!parsed) return host::Error{std::string(bad_address)};
  if (parsed->scheme != "https" || !parsed->host || parsed->host != panel->host) {
    return host::Error{std::string(foreign)};
  }
  return std::move(*parsed);
}

host::Status size_op(const host::WindowHandle& window, std::optional<double> width, std::optional<double> height) {
  const host::LogicalSize size = clamp_control_size(width, height);
  (void)window.set_fullscreen(false);
  (void)window.unmaximize();
  const auto resized = window.set_inner_size(size);
  if (!resized) return resized;
  (void)window.center();
  return host::success();
}

host::Status control(const host::WindowHandle& window, const std::string& op, std::optional<double> width,
                     std::optional<double> height) {
  if (op == "size") return size_op(window, width, height);
  if (op == "close") return window.close();
  if (op == "front") {
    (void)window.show();
    return window.set_focus();
  }
  if (op == "framed") return window.set_decorations(true);
  if (op == "frameless") return window.set_decorations(false);
  if (op == "maximize") return window.maximize();
  if (op == "fullscreen") return window.set_fullscreen(true);
  return host::Error{"morva_window_ctl: unknown op"};
}

}  // namespace

host::CommandResult morva_window_ctl(const host::Invocation& call, std::string op, std::optional<double> width,
                                     std::optional<double> height) {
  const host::Status done = control(host::WindowHandle(*call.window.app, call.window.label), op, width, height);
  if (!done) return done.error();
  return null_json();
}

host::CommandResult morva_open_window(const host::Invocation& call, std::string url, std::optional<double> width,
                                      std::optional<double> height, std::optional<std::string> label,
                                      std::optional<std::string> title) {
  const auto panel = url::parse(config::kPanelAddress);
  auto target = platform_address(url, "morva_open_window: no panel address",
                                 "morva_open_window: bad address", "morva_open_window: foreign host refused");
  if (!target) return target.error();

  host::WindowOptions options;
  options.label = further_window_label(label);
  options.address = host::WindowAddress::external(target->href());
  options.title = title.value_or(std::string(kDefaultWindowTitle));
  options.inner_size = clamp_new_window_size(width, height);
  options.visible = true;
  options.focused = true;
  options.init_scripts = {further_window_init_script(panel->href())};

  host::App& app = *call.window.app;
  const host::Status done = host::run_on_main([&]() -> host::Status {
    if (host::Window* existing = app.window(options.label)) {
      (void)existing->show();
      (void)existing->set_focus();
      return host::success();
    }
    auto created = app.create_window(options);
    if (!created) return created.error();
    (void)created.value()->set_focus();
    return host::success();
  });
  if (!done) return done.error();
  return null_json();
}

std::string further_window_label(const std::optional<std::string>& requested) {
  const std::string source = requested.value_or(std::string(kDefaultFurtherLabel));
  std::string label;
  for (char c : source) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (keep && label.size() < 48) label.push_back(c);
  }
  return label.empty() ? std::string(kDefaultFurtherLabel) : label;
}

host::CommandResult morva_open_app_window(const host::Invocation&, std::string url) {
  auto target = platform_address(url, "morva_open_app_window: no panel address", "bad address",
                                 "foreign host refused");
  if (!target) return target.error();

  // A second instance of this very program, not waited for.
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length < 0) return host::os_error(errno);
  host::ProcessSpec spec;
  spec.program.assign(exe, static_cast<std::size_t>(length));
  spec.args = {target->href()};
  spec.input = host::Stream::Inherit;
  const auto started = host::start_process(spec);
  if (!started) return started.error();
  return null_json();
}

}  // namespace shell
