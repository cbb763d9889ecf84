#include "setup_application.h"

#include "download_slots.h"
#include "fatal.h"
#include "init_script.h"
#include "locale_rules.h"
#include "media_policy.h"
#include "signed_out_watch.h"
#include "signin_start.h"
#include "signin_switch.h"
#include "url/url.h"

namespace shell {
namespace {

bool begins_with_http(std::string_view address) { return address.starts_with("http"); }

host::WindowAddress window_address(const std::string& first_address) {
  if (!begins_with_http(first_address)) return host::WindowAddress::app_page("index.html");
  if (!url::parse(first_address)) fatal("invalid start address");
  return host::WindowAddress::external(first_address);
}

}  // namespace

host::Status setup_application(host::App& app, const SetupValues& values) {
  // The download slots, the shell's own update first.
  app.state().manage(std::make_shared<talvex::UpdateDownloadState>());
  app.state().manage(std::make_shared<talvex::TalvexInstallState>());

  // The sign-in start decides where the main window begins.
  const std::string first_address = shell_signin::shared_signin_start(values.start_url);

  host::WindowOptions options;
  options.label = kMainWindowLabel;
  options.address = window_address(first_address);
  options.title = values.window_title;
  options.inner_size = {1280, 800};
  options.min_inner_size = host::LogicalSize{480, 360};
  options.maximized = true;
  options.visible = true;
  options.init_scripts = {main_window_init_script(values.start_url, boot_language(LocaleEnv::from_process()))};

  auto window = app.create_window(options);
  if (!window) return window.error();
  if (auto media = apply_media_policy(host::WindowHandle(app, kMainWindowLabel), values.start_url); !media) {
    return media;
  }

  // The switch is read again: the focus handler and the signed-out watch
  // exist only while shared sign-in is on now.
  if (shell_signin::shared_signin_enabled()) {
    if (auto watching = shell_signin::watch_main_window(app, kMainWindowLabel, values.start_url); !watching) {
      fatal(watching.error().message);
    }
  }
  return host::success();
}

}  // namespace shell
