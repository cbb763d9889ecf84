#include "init_script.h"

#include "mv_scripts.h"
#include "quote_text.h"

namespace shell {

std::string_view page_script() {
  const auto bytes = scripts_data::page_script_js;
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string main_window_init_script(std::string_view start_url, std::string_view boot_language) {
  std::string script = "window.__MV_PANEL_URL=";
  script += quote_text(start_url);
  script += ";\nwindow.__MV_BOOT_LANG=";
  script += quote_text(boot_language);
  script += ";\n";
  script += page_script();
  return script;
}

std::string further_window_init_script(std::string_view panel_address) {
  std::string script = "window.__MV_PANEL_URL=";
  script += quote_text(panel_address);
  script += ";\n";
  script += page_script();
  return script;
}

}  // namespace shell
