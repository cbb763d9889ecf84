/*
 * Offers path commands to pages: text operations that go straight to the functions in paths, and a
 * lookup of well-known directories through GLib. For a lookup, directory_name turns the page's
 * name or number into a known name, base_directory maps that to a location, and resolve_directory
 * joins an optional sub path to it. The on_path and on_paths wrappers read the arguments, so their
 * bodies deal with plain strings only.
 */
#include <glib.h>

#include <array>
#include <optional>

#include "arg_helpers.h"
#include "host/app.h"
#include "host/gobject.h"
#include "host/plugins/path_functions.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

// The directories by name; a number n names the n-th entry (from 1).
constexpr std::array<std::string_view, 19> kDirectoryNames = {
    "home",     "config",  "data",    "cache",  "runtime", "temp",       "desktop",
    "document", "download", "picture", "video", "audio",   "public",     "template",
    "app-config", "app-data", "app-cache", "app-local-data", "app-log"};

// GLib returns null when the user has no such directory configured. The string belongs to GLib, so
// it is copied and not freed.
std::optional<std::string> special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (!dir) return std::nullopt;
  return std::string(dir);
}

// Returns nothing when the directory is not configured, the name is not listed here, or an
// application directory is asked for without an identifier. A new name has to be added both here
// and in kDirectoryNames.
std::optional<std::string> base_directory(std::string_view name, const std::string& identifier) {
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "config") return std::string(g_get_user_config_dir());
  if (name == "data") return std::string(g_get_user_data_dir());
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "desktop") return special_dir(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "picture") return special_dir(G_USER_DIRECTORY_PICTURES);
  if (name == "video") return special_dir(G_USER_DIRECTORY_VIDEOS);
  if (name == "audio") return special_dir(G_USER_DIRECTORY_MUSIC);
  if (name == "public") return special_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special_dir(G_USER_DIRECTORY_TEMPLATES);
  // From here on the names depend on the identifier. Without this check "app-config" would yield
  // the shared config directory itself.
  if (identifier.empty()) return std::nullopt;
  if (name == "app-config") return std::string(g_get_user_config_dir()) + "/" + identifier;
  if (name == "app-data" || name == "app-local-data") return std::string(g_get_user_data_dir()) + "/" + identifier;
  if (name == "app-cache") return std::string(g_get_user_cache_dir()) + "/" + identifier;
  // Logs live below the application's data directory: with the identifier "demo", the path ends in
  // "/demo/logs".
  if (name == "app-log") return std::string(g_get_user_data_dir()) + "/" + identifier + "/logs";
  return std::nullopt;
}

// Accepts a name or a number and returns the name in both cases, so later steps need not care
// which form the page used.
Result<std::string> directory_name(const MoreArgs& args) {
  auto value = args.value("directory");
  if (!value) return value.error();
  const Json& directory = *value.value();
  if (directory.is_string()) {
    const std::string name = directory.get<std::string>();
    for (std::string_view known : kDirectoryNames) {
      if (known == name) return name;
    }
    return Error{"path: unknown directory `" + name + "`"};
  }
  auto number = whole_number(directory, kDirectoryNames.size(), "a directory name or number");
  // Numbers count from 1, so 1 is "home" and 19 is "app-log". Zero has to be refused here, since
  // subtracting 1 from it would index far outside the array.
  if (!number || number.value() == 0) {
    return args.invalid("directory", type_mismatch(directory, "a directory name or number"));
  }
  return std::string(kDirectoryNames[number.value() - 1]);
}

Result<Json> resolve_directory(const Invocation& call) {
  const MoreArgs args(call);
  auto name = directory_name(args);
  if (!name) return name.error();
  auto sub_path = Args(call.command, call.payload).optional_text("path");
  if (!sub_path) return sub_path.error();
  // A window without an app leaves the identifier empty, which still allows the general
  // directories such as "home".
  const std::string identifier = call.window.app ? call.window.app->context().settings.identifier : "";
  auto base = base_directory(name.value(), identifier);
  if (!base) return Error{"path: the " + name.value() + " directory is unknown on this system"};
  // A missing sub path becomes an empty part, which join skips. As join only concatenates, a sub
  // path "/x" is appended to the base and does not replace it.
  const std::vector<std::string> parts = {*base, sub_path.value().value_or("")};
  return Json(paths::join(parts));
}

std::string current_directory() {
  // g_get_current_dir returns newly allocated memory, so the pointer wrapper frees it after the
  // text has been copied into the result.
  const GCharPtr cwd(g_get_current_dir());
  return cwd.get();
}

// The body gets the path text and returns the JSON to resolve with. It has no way to report an
// error, so it suits only functions that give a result for every string.
template <class F>
CoreCommand on_path(F body) {
  return [body](Invocation call) {
    auto path = Args(call.command, call.payload).text("path");
    if (!path) return call.responder.reject(path.error().message);
    call.responder.resolve(body(path.value()));
  };
}

template <class F>
CoreCommand on_paths(F body) {
  return [body](Invocation call) {
    auto parts = MoreArgs(call).text_list("paths");
    if (!parts) return call.responder.reject(parts.error().message);
    call.responder.resolve(body(parts.value()));
  };
}

}  // namespace

CommandTable path_commands() {
  CommandTable table;
  table["resolve_directory"] = [](Invocation call) { answer(call, resolve_directory(call)); };
  table["resolve"] = on_paths([](const std::vector<std::string>& parts) {
    // The working directory is read on each call, so a later change of it is taken into account.
    return Json(paths::resolve(parts, current_directory()));
  });
  table["join"] = on_paths([](const std::vector<std::string>& parts) { return Json(paths::join(parts)); });
  table["normalize"] = on_path([](const std::string& path) { return Json(paths::normalize(path)); });
  table["dirname"] = on_path([](const std::string& path) { return Json(paths::dirname(path)); });
  table["extname"] = on_path([](const std::string& path) { return Json(paths::extname(path)); });
  table["is_absolute"] = on_path([](const std::string& path) { return Json(paths::is_absolute(path)); });
  // Written out by hand because it takes a second, optional argument that on_path does not read.
  table["basename"] = [](Invocation call) {
    const Args args(call.command, call.payload);
    auto path = args.text("path");
    if (!path) return call.responder.reject(path.error().message);
    auto ext = args.optional_text("ext");
    if (!ext) return call.responder.reject(ext.error().message);
    std::optional<std::string_view> suffix;
    // The suffix is a view into the string held by `ext`, so `ext` has to stay in scope until
    // basename has returned.
    if (ext.value()) suffix = *ext.value();
    call.responder.resolve(paths::basename(path.value(), suffix));
  };
  return table;
}

}  // namespace host::plugins
