// The application: the GTK application object, its event loop on the main
// thread, the web engine context and the windows by label.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_context.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/main_thread.h"
#include "host/managed_state.h"
#include "host/page_address.h"
#include "host/plugin.h"
#include "host/result.h"
#include "host/window.h"
#include "host/window_options.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _WebKitWebContext WebKitWebContext;

namespace host {

// The scheme of the application's own pages; they live on host "localhost".
inline constexpr std::string_view kLocalScheme = "webhost";
inline constexpr std::string_view kLocalHost = "localhost";

// "webhost://localhost/" followed by the page path.
std::string local_page_url(std::string_view page_path);

class App {
 public:
  using SetupHook = std::function<Status(App&)>;
  // Takes a call that passed the access check. Returns false, leaving the
  // call unanswered, when it does not know the command; the host then
  // refuses it as not found.
  using InvokeHandler = std::function<bool(Invocation& call)>;

  struct Parts {
    AppContext context;
    std::vector<CorePlugin> core_plugins;
    InvokeHandler invoke_handler;
    SetupHook setup;
  };

  // Assembles the application and opens the display (nothing is shown yet);
  // an error when the display cannot be opened.
  static Result<std::unique_ptr<App>> build(Parts parts);

  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop on the calling (main) thread. The setup hook runs once
  // when the loop is ready; the loop ends when the last window is closed or an
  // exit is requested, and then the process ends with the exit code.
  [[noreturn]] void run();

  // Asks the loop to end with `code`. Callable from any thread.
  void request_exit(int code);

  // True once the event loop has ended; safe to read from any thread.
  bool loop_ended() const { return main_loop_ended(); }

  Result<Window*> create_window(const WindowOptions& options);
  Window* window(std::string_view label) const;
  // The labels of the open windows, in byte order.
  std::vector<std::string> window_labels() const;

  const AppContext& context() const { return parts_.context; }

  // Application-wide state handed to commands by type.
  ManagedState& state() { return state_; }

  // Sends an event to the listeners of every page, or of one window's page.
  // Callable from any thread.
  void emit(std::string event, Json payload);
  void emit_to(std::string label, std::string event, Json payload);
  // Like `emit`, for a payload whose keys reach the pages in the order given.
  void emit_ordered(std::string event, const nlohmann::ordered_json& payload);

  // Reads the payload of a call, once the call has passed the access check.
  using PayloadReader = std::function<Result<Payload>()>;

  // Routes a call from `page`: the access check on the command name and the
  // page comes first, so a refused call costs no reading of its payload;
  // then the payload is read and the call goes to the core plugin or the
  // invoke handler. Main thread.
  void route(Invocation call, const PageAddress& page, const PayloadReader& read_payload);

  // The key that only the host's own page script knows.
  const std::string& invocation_key() const { return invocation_key_; }

 private:
  explicit App(Parts parts);
  void on_startup();
  void on_activate();
  void forget_window(const std::string& label);
  friend class Window;

  Parts parts_;
  ManagedState state_;
  std::string invocation_key_;
  std::string bridge_script_;
  std::string data_dir_;
  GtkApplication* gtk_app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  int exit_code_ = 0;
  bool set_up_ = false;
};

}  // namespace host
