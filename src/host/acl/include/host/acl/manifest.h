// Permission manifests: which permission identifiers exist and which
// commands each of them allows or denies.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace host::acl {

// The key of the application's own manifest; its commands keep their names.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
};

// Members are permission identifiers of the same manifest, or references
// "<manifest key>:<set identifier>" to a set of another manifest.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

// Manifest key -> manifest, in byte order of the keys.
using AclMap = std::map<std::string, PermissionManifest>;

struct KeyedManifest {
  std::string key;
  PermissionManifest manifest;
};

// Reads one manifest document:
//   {"manifest": "<key>", "commands": ["snake_case", ...],
//    "default": ["<member>", ...],            (optional)
//    "sets": {"<id>": ["<member>", ...]}}      (optional)
// Each command C yields "allow-" + kebab(C), allowing C, and "deny-" +
// kebab(C), denying C.
Result<KeyedManifest> parse_manifest(std::string_view json_text);

// Reads every document into one map; a key given twice is an error.
Result<AclMap> parse_manifests(std::span<const std::string_view> json_texts);

// "allow_x_y" -> "allow-x-y".
std::string kebab_case(std::string_view snake);

}  // namespace host::acl
