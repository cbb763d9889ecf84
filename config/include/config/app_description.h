// The compiled-in description of this program: names, version, icon and the
// page it carries.
#pragma once

#include <string_view>

#include "host/app_context.h"
#include "host/assets.h"

namespace config {

// The build reads these five from this file for the package and its desktop
// entry (cmake/Packaging.cmake): keep each one string literal on one line.
inline constexpr std::string_view kProductName = "Morva-market";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.morva.desktop.market";
inline constexpr std::string_view kAuthors = "Morva";
inline constexpr std::string_view kDescription = "Morva desktop standalone \xE2\x80\x94 market";

// The table of pages compiled into the binary, brotli-compressed.
host::AssetTable embedded_asset_table();

// Fills the application description; takes ownership of the asset table.
// A package version that does not parse is fatal.
host::AppContext build_app_context(host::AssetTable assets);

}  // namespace config
