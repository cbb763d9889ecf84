// The init scripts of the program's windows: page globals, then the page script.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The page script carried by the binary.
std::string_view page_script();

// The main window's: the start address and the boot language.
std::string main_window_init_script(std::string_view start_url, std::string_view boot_language);

// Further windows': the panel address only.
std::string further_window_init_script(std::string_view panel_address);

}  // namespace shell
