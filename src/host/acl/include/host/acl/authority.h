// The resolved access-control table: for every allowed (or denied) command,
// the grants that say from which windows and pages it may be called.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/acl/label_glob.h"
#include "host/acl/manifest.h"
#include "host/acl/url_pattern.h"
#include "host/result.h"

namespace host::acl {

// A page served by the host itself (local page scheme, front-end address or
// a registered custom protocol).
struct LocalContext {};

// A page on the network whose address matches the pattern.
struct RemoteContext {
  UrlPattern pattern;
};

using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  ExecutionContext context;
  std::vector<LabelGlob> window_globs;
  std::vector<LabelGlob> webview_globs;
  std::optional<std::size_t> scope_key;  // no grant of this program has one
};

// Command name -> grants, in byte order of the names. Core commands are
// named "plugin:<plugin>|<command>".
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessAuthority {
  AclMap manifests;
  GrantMap allowed;
  GrantMap denied;
  // True when the application has a manifest of its own; its commands are
  // then checked also when they come from a local page.
  bool has_app_manifest = false;
};

// Placeholder name -> text, substituted for "{name}" in the capability's
// URL patterns before they are compiled.
using PatternValues = std::map<std::string, std::string, std::less<>>;

// Resolves one capability document against the manifests:
//   {"windows": ["<glob>", ...], "webviews": ["<glob>", ...],
//    "local": true|false, "remote": ["<url pattern>", ...],
//    "permissions": ["<reference>", ...]}
// A reference is a permission or set of the application's manifest
// ("allow-x"), "<manifest key>:<identifier>" ("core:path:default"), or a
// bare manifest key, which means that manifest's default set (nothing when
// it has none). Sets are followed recursively; a cycle, an unknown
// reference or placeholder, or a glob or pattern that does not compile is an
// error, which the caller treats as fatal.
Result<AccessAuthority> resolve_authority(std::span<const std::string_view> manifest_texts,
                                          std::string_view capability_text,
                                          const PatternValues& pattern_values);

}  // namespace host::acl
