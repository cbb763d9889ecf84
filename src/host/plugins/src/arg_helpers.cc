#include "arg_helpers.h"

#include <cmath>
#include <limits>

namespace host::plugins {

Result<std::optional<bool>> MoreArgs::optional_flag(std::string_view key) const {
  auto found = optional_value(key);
  if (!found) return found.error();
  if (!found.value()) return std::optional<bool>{};
  if (!found.value()->is_boolean()) return invalid(key, type_mismatch(*found.value(), "a boolean"));
  return std::optional<bool>(found.value()->get<bool>());
}

Result<bool> MoreArgs::flag(std::string_view key) const {
  auto found = required_value(key);
  if (!found) return found.error();
  if (!found.value()->is_boolean()) return invalid(key, type_mismatch(*found.value(), "a boolean"));
  return found.value()->get<bool>();
}

Result<std::optional<std::uint32_t>> MoreArgs::optional_resource_id(std::string_view key) const {
  auto found = optional_value(key);
  if (!found) return found.error();
  if (!found.value()) return std::optional<std::uint32_t>{};
  auto number = whole_number(*found.value(), std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return invalid(key, number.error().message);
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(number.value()));
}

Result<std::uint32_t> MoreArgs::resource_id(std::string_view key) const {
  auto found = required_value(key);
  if (!found) return found.error();
  auto number = whole_number(*found.value(), std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return invalid(key, number.error().message);
  return static_cast<std::uint32_t>(number.value());
}

Result<std::uint64_t> MoreArgs::unsigned_number(std::string_view key) const {
  auto found = value(key);
  if (!found) return found.error();
  auto number = whole_number(*found.value(), std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!number) return invalid(key, number.error().message);
  return number;
}

Result<std::vector<std::string>> MoreArgs::text_list(std::string_view key) const {
  auto found = value(key);
  if (!found) return found.error();
  const Json& list = *found.value();
  if (!list.is_array()) return invalid(key, type_mismatch(list, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(list.size());
  for (const Json& item : list) {
    if (!item.is_string()) return invalid(key, type_mismatch(item, "a string"));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::vector<std::uint32_t>> MoreArgs::resource_id_list(std::string_view key) const {
  auto found = value(key);
  if (!found) return found.error();
  const Json& list = *found.value();
  if (!list.is_array()) return invalid(key, type_mismatch(list, "a sequence"));
  std::vector<std::uint32_t> ids;
  ids.reserve(list.size());
  for (const Json& item : list) {
    auto number = whole_number(item, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!number) return invalid(key, number.error().message);
    ids.push_back(static_cast<std::uint32_t>(number.value()));
  }
  return ids;
}

Result<std::vector<std::uint8_t>> MoreArgs::byte_list(std::string_view key) const {
  auto found = value(key);
  if (!found) return found.error();
  const Json& list = *found.value();
  if (!list.is_array()) return invalid(key, type_mismatch(list, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(list.size());
  for (const Json& item : list) {
    auto number = whole_number(item, 255, "u8");
    if (!number) return invalid(key, number.error().message);
    bytes.push_back(static_cast<std::uint8_t>(number.value()));
  }
  return bytes;
}

}  // namespace host::plugins
