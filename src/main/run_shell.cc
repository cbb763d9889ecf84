/*
 * Takes the process from its command line to the event loop. The order matters: a sign-in mode
 * exits before any application is built, and the WebKit variables are set before
 * `host::App::build`. The title and start address are chosen here but used later, by the setup
 * hook. A failed build ends in `fatal`.
 */
#include "run_shell.h"

#include <pthread.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "config/app_description.h"
#include "config/build_config.h"
#include "core_plugin_set.h"
#include "dispatcher.h"
#include "fatal.h"
#include "host/app.h"
#include "locale_rules.h"
#include "setup_application.h"
#include "signin_modes.h"
#include "start_address.h"

namespace shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Passed between two threads without a lock: the starter fills `assets` before the thread exists
// and reads `context` only after joining it.
struct ContextJob {
  host::AssetTable assets;
  std::optional<host::AppContext> context;
};

host::AppContext build_context_on_thread(host::AssetTable assets) {
  return config::build_app_context(std::move(assets));
}

// Builds the application description on a thread with a large stack and
// waits for it.
host::AppContext build_context_with_big_stack() {
  ContextJob job{config::embedded_asset_table(), std::nullopt};
  pthread_attr_t attributes;
  pthread_t thread;
  // The pthread calls return 0 on success, and the chain stops at the first failure, so `thread`
  // is valid only when `started` is true.
  const bool started = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* data) -> void* {
                             auto* context_job = static_cast<ContextJob*>(data);
                             context_job->context = build_context_on_thread(std::move(context_job->assets));
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) fatal("unable to create thread with 8MiB stack");
  // `job` lives in this stack frame, so the thread must end before the function returns; after the
  // join `context` is filled.
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

void set_env_default_one(const char* name) {
  if (setenv(name, "1", 1) != 0) fatal(std::string("cannot set ") + name);
}

void apply_webkit_defaults() {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    // Null means unset. A variable already present keeps its value, even "0" or an empty one.
    if (std::getenv(name) == nullptr) set_env_default_one(name);
  }
}

}  // namespace

void run_shell(int argc, char** argv) {
  host::AppContext context = build_context_with_big_stack();

  if (const auto mode = signin_mode(argc, argv)) run_signin_mode(*mode);

  apply_webkit_defaults();

  const std::string panel_address(config::kPanelAddress);
  const std::optional<std::string_view> first_argument =
      argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt;
  SetupValues values{std::string(window_title_for_locale()), choose_start_url(first_argument, panel_address)};

  host::App::Parts parts;
  // Reads the manifests before the next statement moves `context` away; swapping the two would
  // read a moved-from object.
  parts.core_plugins = core_plugins(context.access_authority.manifests);
  parts.context = std::move(context);
  parts.invoke_handler = invoke_handler_shim;
  // The hook owns the title and address, so it does not depend on this function's locals.
  parts.setup = [values = std::move(values)](host::App& running) { return setup_application(running, values); };
  auto app = host::App::build(std::move(parts));
  if (!app) fatal("error while running morva desktop shell: " + app.error().message);
  app.value()->run();
}

}  // namespace shell
