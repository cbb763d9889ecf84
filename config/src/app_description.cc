#include "config/app_description.h"

#include <cstdio>
#include <cstdlib>

#include "capabilities/bundle.h"
#include "config/build_config.h"
#include "config_assets.h"
#include "host/acl/authority.h"

namespace config {
namespace {

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

host::AppSettings settings() {
  host::AppSettings s;
  s.product_name = kProductName;
  s.version = kVersion;
  s.identifier = kIdentifier;
  s.global_page_api = true;
  s.desktop_application_id = false;
  s.frontend_dist = "../dist-stub";
  s.bundle_icons = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  return s;
}

host::PackageInfo package_info() {
  const auto version = host::parse_semver(kVersion);
  if (!version) fatal("the package version does not parse");
  return host::PackageInfo{
      .name = std::string(kProductName),
      .version = *version,
      .authors = std::string(kAuthors),
      .description = std::string(kDescription),
      .crate_name = "morva_market",
  };
}

// The grant table, resolved from the embedded manifests and capability with
// this build's hosts. Patterns and globs that do not compile are fatal.
host::acl::AccessAuthority access_authority() {
  const host::acl::PatternValues values{{"platform_host", std::string(kPlatformHost)},
                                        {"second_host", std::string(kSecondHost)},
                                        {"platform_domain", std::string(kPlatformDomain)}};
  auto authority =
      host::acl::resolve_authority(capabilities::manifest_texts(), capabilities::capability_text(), values);
  if (!authority) fatal(("the access-control data does not resolve: " + authority.error().message).c_str());
  return std::move(authority).value();
}

}  // namespace

host::AssetTable embedded_asset_table() {
  host::AssetTable table;
  table.add("/index.html", config_assets::stub_index_html_br);
  return table;
}

host::AppContext build_app_context(host::AssetTable assets) {
  host::AppContext context;
  context.settings = settings();
  context.package = package_info();
  context.default_window_icon = host::RgbaImage{config_assets::window_icon_rgba, 32, 32};
  context.access_authority = access_authority();
  context.assets = std::move(assets);
  return context;
}

}  // namespace config
