/*
 * Reads named arguments from a call's payload and words the errors for missing or mistyped ones.
 * The typed readers share lookup(), which tells an unusable payload (an error) from an absent key
 * (a null pointer). The optional readers take an absent key and a JSON null as empty, while the
 * required ones report the first as missing and the second as a type mismatch.
 */
#include "host/args.h"

#include <cmath>
#include <limits>

namespace host {
namespace {

// Scalars are shown with their value, as in "integer `3`", and strings come quoted and escaped
// through dump(). Arrays and objects are named by kind alone, which keeps large arguments out of
// the message.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

// For the number 3 where text is wanted this gives: invalid type: integer `3`, expected a string.
std::string type_mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Error Args::invalid(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
               "`: " + std::string(reason)};
}

// The pointer refers to a value inside the payload, so it is good only while that payload lives
// unchanged. Callers must check the result for an error first and then the pointer for null.
Result<const Json*> Args::lookup(std::string_view key) const {
  if (!std::holds_alternative<Json>(payload_)) {
    return invalid(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const Json& object = std::get<Json>(payload_);
  // JSON that is not an object, null for instance, counts as having no keys. A command whose
  // arguments are all optional thus accepts it.
  if (!object.is_object()) return static_cast<const Json*>(nullptr);
  const auto found = object.find(key);
  if (found == object.end()) return static_cast<const Json*>(nullptr);
  return &*found;
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  const Json* json = value.value();
  if (!json || json->is_null()) return std::optional<std::string>{};
  if (!json->is_string()) return invalid(key, type_mismatch(*json, "a string"));
  return std::optional<std::string>(json->get<std::string>());
}

// A null value is not treated as missing here: it fails the string check and is reported as
// "invalid type: null".
Result<std::string> Args::text(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  const Json* json = value.value();
  if (!json) return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  if (!json->is_string()) return invalid(key, type_mismatch(*json, "a string"));
  return json->get<std::string>();
}

// Integers are accepted too and converted to double, so those beyond 2^53 may be rounded.
Result<std::optional<double>> Args::optional_number(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  const Json* json = value.value();
  if (!json || json->is_null()) return std::optional<double>{};
  if (!json->is_number()) return invalid(key, type_mismatch(*json, "a number"));
  return std::optional<double>(json->get<double>());
}

Result<double> Args::number(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  const Json* json = value.value();
  if (!json) return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  if (!json->is_number()) return invalid(key, type_mismatch(*json, "a number"));
  return json->get<double>();
}

// Accepts a whole number in whichever of the three forms the JSON library stores it: unsigned,
// signed or floating point.
Result<std::optional<std::uint64_t>> Args::optional_unsigned(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  const Json* json = value.value();
  if (!json || json->is_null()) return std::optional<std::uint64_t>{};
  if (json->is_number_unsigned()) return std::optional<std::uint64_t>(json->get<std::uint64_t>());
  // The library's parser stores non-negative integers as unsigned, but a value built in code from
  // a signed integer arrives here. 7 passes, while -1 falls through to the mismatch.
  if (json->is_number_integer() && json->get<std::int64_t>() >= 0) {
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(json->get<std::int64_t>()));
  }
  if (json->is_number_float()) {
    const double d = json->get<double>();
    // 3.0 passes as 3 and 3.5 is refused. The bound is 2^64, the first double too large for the
    // result, since converting such a value would be undefined. NaN fails the first comparison and
    // infinity the last.
    if (d >= 0 && std::floor(d) == d && d < 18446744073709551616.0) {
      return std::optional<std::uint64_t>(static_cast<std::uint64_t>(d));
    }
  }
  return invalid(key, type_mismatch(*json, "u64"));
}

}  // namespace host
