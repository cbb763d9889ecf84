// The description of an application that the host runs: names, version,
// icon, access-control data and carried pages. The application fills it once at
// start and hands it to the builder, which owns it from then on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/acl/authority.h"
#include "host/assets.h"
#include "host/semver.h"

namespace host {

struct AppSettings {
  std::string product_name;
  std::string version;
  std::string identifier;             // names the webview data directory
  bool global_page_api = false;       // inject the page API object into every page
  bool desktop_application_id = false;  // register the identifier with the desktop
  std::string frontend_dist;          // where the build took the assets from
  std::vector<std::string> bundle_icons;  // used by packaging alone
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the name as an identifier
};

// A raw RGBA image, 4 bytes a pixel, borrowed from static data.
struct RgbaImage {
  std::span<const unsigned char> pixels;
  int width = 0;
  int height = 0;
};

struct AppContext {
  AppSettings settings;
  PackageInfo package;
  RgbaImage default_window_icon;
  acl::AccessAuthority access_authority;
  AssetTable assets;
  // The page API object is the host's own script; `global_page_api` turns it on.
};

}  // namespace host
