#include "capabilities/bundle.h"

#include <array>

#include "mv_capabilities.h"

namespace capabilities {
namespace {

std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::span<const std::string_view> manifest_texts() {
  static const std::array<std::string_view, 11> texts{
      as_text(capabilities_data::manifest_app_acl),
      as_text(capabilities_data::manifest_core),
      as_text(capabilities_data::manifest_core_app),
      as_text(capabilities_data::manifest_core_event),
      as_text(capabilities_data::manifest_core_image),
      as_text(capabilities_data::manifest_core_menu),
      as_text(capabilities_data::manifest_core_path),
      as_text(capabilities_data::manifest_core_resources),
      as_text(capabilities_data::manifest_core_tray),
      as_text(capabilities_data::manifest_core_webview),
      as_text(capabilities_data::manifest_core_window),
  };
  return texts;
}

std::string_view capability_text() { return as_text(capabilities_data::capability_default); }

}  // namespace capabilities
