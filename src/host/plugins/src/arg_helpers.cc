#include "arg_helpers.h"

#include <cmath>
#include <limits>

namespace host::plugins {

Error MoreArgs::invalid(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
               "`: " + std::string(reason)};
}

Error MoreArgs::missing(std::string_view key) const {
  return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

Result<const Json*> MoreArgs::optional_value(std::string_view key) const {
  if (!std::holds_alternative<Json>(payload_)) {
    return invalid(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const Json& object = std::get<Json>(payload_);
  if (!object.is_object()) return static_cast<const Json*>(nullptr);
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return static_cast<const Json*>(nullptr);
  return &*found;
}

Result<const Json*> MoreArgs::value(std::string_view key) const {
  auto found = optional_value(key);
  if (!found) return found;
  if (!found.value()) return missing(key);
  return found;
}

Result<std::optional<bool>> MoreArgs::optional_flag(std::string_view key) const {
  auto found = optional_value(key);
  if (!found) return found.error();
  if (!found.value()) return std::optional<bool>{};
  if (!found.value()->is_boolean()) return invalid(key, type_mismatch(*found.value(), "a boolean"));
  return std::optional<bool>(found.value()->get<bool>());
}

Result<bool> MoreArgs::flag(std::string_view key) const {
  auto found = optional_flag(key);
  if (!found) return found.error();
  if (!found.value()) return missing(key);
  return *found.value();
}

Result<std::uint64_t> whole_number(const Json& value, std::uint64_t max, std::string_view expected) {
  std::optional<std::uint64_t> number;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    if (value.get<std::int64_t>() >= 0) number = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d >= 0 && std::floor(d) == d && d <= static_cast<double>(max)) number = static_cast<std::uint64_t>(d);
  }
  if (!number || *number > max) return Error{type_mismatch(value, expected)};
  return *number;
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
  auto found = optional_resource_id(key);
  if (!found) return found.error();
  if (!found.value()) return missing(key);
  return *found.value();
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
