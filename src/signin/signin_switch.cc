#include "signin_switch.h"

#include "unicode_text.h"

namespace shell_signin {

bool signin_switch_from(std::optional<std::string_view> value) {
  if (!value) return true;
  return shell::trim_unicode_space(*value) != "0";
}

bool shared_signin_enabled() {
  const auto value = shell::env_utf8("MORVA_SHARED_SIGNIN");
  return value ? signin_switch_from(std::string_view(*value)) : signin_switch_from(std::nullopt);
}

}  // namespace shell_signin
