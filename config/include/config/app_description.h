// The compiled-in description of this program: names, version, icon and the
// page it carries.
#pragma once

#include <string_view>

#include "host/app_context.h"
#include "host/assets.h"

namespace config {

inline constexpr std::string_view kProductName = "Morva-market";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.morva.desktop.market";

// The table of pages compiled into the binary, brotli-compressed.
host::AssetTable embedded_asset_table();

// Fills the application description; takes ownership of the asset table.
// A package version that does not parse is fatal.
host::AppContext build_app_context(host::AssetTable assets);

}  // namespace config
