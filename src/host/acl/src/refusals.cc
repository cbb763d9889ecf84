/*
 * Builds the three refusal texts, with the given command or plugin name copied in verbatim,
 * neither quoted nor escaped.
 */
#include "host/acl/refusals.h"

namespace host::acl {

std::string not_allowed_by_acl(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string plugin_not_found(std::string_view plugin) {
  return "plugin " + std::string(plugin) + " not found";
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace host::acl
