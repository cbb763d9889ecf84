// The access decision on the shipped capability. The input is the window
// label, the webview label, the command name and the page, separated by
// 0xFF bytes; the page "local" stands for a page served by the host itself,
// anything else is parsed as the page's address.
//
// The reference is the capability read plainly: a call is dispatched exactly
// when the command is one the capability grants (its own "allow-" entries,
// and the default sets of the core plugins behind "core:default"), the window
// is "main", "morva-battle-*" or "private-*", and the page is local or an
// https address without a port on console.morva.io, play.morva.io or a name
// ending in ".morva.io". The webview label plays no part: the capability
// names no webviews.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "capabilities/bundle.h"
#include "config/build_config.h"
#include "fuzz_check.h"
#include "host/acl/access_check.h"
#include "host/acl/authority.h"
#include "url/url.h"

namespace {

using nlohmann::json;

std::string snake_of_kebab(std::string_view kebab) {
  std::string snake(kebab);
  for (char& c : snake) {
    if (c == '-') c = '_';
  }
  return snake;
}

// The manifest named `key` among the shipped ones.
json manifest(std::string_view key) {
  for (const std::string_view text : capabilities::manifest_texts()) {
    json doc = json::parse(text);
    if (doc.at("manifest") == key) return doc;
  }
  std::abort();
}

// The commands granted by "allow-<kebab>" members of `members` in the
// manifest `manifest_doc`; `prefix` is put before each name.
void add_allowed(const json& members, const json& manifest_doc, const std::string& prefix, std::set<std::string>& out) {
  for (const auto& member : members) {
    const std::string name = member.get<std::string>();
    if (!name.starts_with("allow-")) continue;
    const std::string command = snake_of_kebab(name.substr(6));
    bool known = false;
    for (const auto& listed : manifest_doc.at("commands")) known = known || listed == command;
    if (known) out.insert(prefix + command);
  }
}

const std::set<std::string>& granted_commands() {
  static const std::set<std::string> commands = [] {
    std::set<std::string> out;
    const json capability = json::parse(capabilities::capability_text());
    add_allowed(capability.at("permissions"), manifest("__app-acl__"), "", out);
    for (const auto& member : capability.at("permissions")) {
      if (member != "core:default") continue;
      const json core = manifest("core");
      for (const auto& set : core.at("default")) {
        // "core:<plugin>:default"
        const std::string name = set.get<std::string>();
        const std::string plugin = name.substr(5, name.size() - 5 - 8);
        const json plugin_manifest = manifest("core:" + plugin);
        add_allowed(plugin_manifest.at("default"), plugin_manifest, "plugin:" + plugin + "|", out);
      }
    }
    return out;
  }();
  return commands;
}

const host::acl::AccessAuthority& authority() {
  static const host::acl::AccessAuthority resolved = [] {
    auto result = host::acl::resolve_authority(capabilities::manifest_texts(), capabilities::capability_text(),
                                               {{"platform_host", std::string(config::kPlatformHost)},
                                                {"second_host", std::string(config::kSecondHost)},
                                                {"platform_domain", std::string(config::kPlatformDomain)}});
    FUZZ_CHECK(result.ok(), result ? std::string() : result.error().message);
    std::set<std::string> allowed;
    for (const auto& [name, grants] : result.value().allowed) allowed.insert(name);
    FUZZ_CHECK(allowed == granted_commands(), "the resolved table grants other commands than the capability");
    FUZZ_CHECK(result.value().denied.empty(), "the shipped capability denies nothing");
    return std::move(result).value();
  }();
  return resolved;
}

bool window_allowed(std::string_view label) {
  return label == "main" || label.starts_with("morva-battle-") || label.starts_with("private-");
}

bool page_allowed(const url::Url* page) {
  if (page == nullptr || page->scheme != "https" || page->port || !page->host) return false;
  const std::string& host = *page->host;
  return host == "console.morva.io" || host == "play.morva.io" || host.ends_with(".morva.io");
}

// The next field of `rest` up to a 0xFF byte.
std::string_view field(std::string_view& rest) {
  const std::size_t cut = rest.find('\xFF');
  const std::string_view out = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  const std::string_view window = field(rest);
  const std::string_view webview = field(rest);
  const std::string_view command = field(rest);
  const std::string_view page = rest;

  const bool local = page == "local";
  const auto address = local ? std::nullopt : url::parse(page);
  const host::acl::Caller caller{window, webview, local, address ? &*address : nullptr};
  const host::acl::Decision decision = host::acl::decide(authority(), command, caller);

  const bool expected = granted_commands().contains(std::string(command)) && window_allowed(window) &&
                        (local || page_allowed(address ? &*address : nullptr));
  const std::string what = "window " + fuzz::shown(window) + " webview " + fuzz::shown(webview) + " command " +
                           fuzz::shown(command) + " page " + (address ? fuzz::shown(address->href()) : fuzz::shown(page));
  if (const auto* dispatch = std::get_if<host::acl::Dispatch>(&decision)) {
    FUZZ_CHECK(expected, what + ": dispatched");
    FUZZ_CHECK(!dispatch->grants.empty(), what + ": dispatched without a grant");
    FUZZ_CHECK(dispatch->core.has_value() == command.starts_with("plugin:"), what + ": core plugin wrong");
  } else {
    FUZZ_CHECK(!expected, what + ": refused");
    FUZZ_CHECK(std::get<host::acl::Refusal>(decision).message ==
                   "Command " + std::string(command) + " not allowed by ACL",
               what + ": refusal " + fuzz::shown(std::get<host::acl::Refusal>(decision).message));
  }
  return 0;
}
