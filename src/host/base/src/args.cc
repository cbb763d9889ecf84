/*
 * Decodes named arguments out of a call's payload and words the errors for those that do not fit.
 * The getters obtain a pointer through optional_value or required_value, both resting on
 * Args::find, then check the type and convert; the text getters share string_value for this.
 * Failures travel back as a Result, and Args::invalid adds the key and command to the inner
 * reason. The pointers refer into the payload, so they must not outlive it.
 */
#include "host/args.h"

#include <cmath>
#include <limits>

namespace host {
namespace {

// Values echoed in an error are cut to this many bytes.
constexpr std::size_t kEchoLimit = 64;

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The byte at `end` is the first one dropped. While it is a continuation byte, the cut would
  // fall inside a character, so it moves back: a three-byte character at offsets 62 to 64 with
  // limit 64 gives a 62-byte prefix.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Dumping as JSON adds the quotes and escapes control characters; the replace handler substitutes
// invalid UTF-8, where the default one would throw. For a long text the closing quote is cut off
// and put back after the dots, so 100 letters show as 64 letters, then ..." (100 bytes).
std::string echo_string(const std::string& text) {
  if (text.size() <= kEchoLimit) return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string head = Json(std::string(utf8_prefix(text, kEchoLimit)))
                               .dump(-1, ' ', false, Json::error_handler_t::replace);
  return head.substr(0, head.size() - 1) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + echo_string(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::string type_mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// Accepts any JSON number form that holds a whole value: 3 and 3.0 both give 3, while 3.5, -1 and
// values above `max` give the mismatch text. The error carries no key or command; a caller such as
// optional_unsigned adds them.
Result<std::uint64_t> whole_number(const Json& value, std::uint64_t max, std::string_view expected) {
  std::optional<std::uint64_t> number;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    if (value.get<std::int64_t>() >= 0) number = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bound is 2^64, the first double too large for the result type; converting it or anything
    // larger would be undefined behaviour. NaN fails the first comparison.
    if (d >= 0 && std::floor(d) == d && d < 18446744073709551616.0) number = static_cast<std::uint64_t>(d);
  }
  if (!number || *number > max) return Error{type_mismatch(value, expected)};
  return *number;
}

Error Args::invalid(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                   "`: " + std::string(reason),
               ErrorKind::InvalidArgs};
}

// Three outcomes: an error for a bytes payload, nullptr for a missing key, or a pointer to the
// value, which may be JSON null. A payload that is JSON but not an object counts as having no
// keys.
Result<const Json*> Args::find(std::string_view key) const {
  if (!std::holds_alternative<Json>(payload_)) {
    return invalid(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const Json& object = std::get<Json>(payload_);
  if (!object.is_object()) return static_cast<const Json*>(nullptr);
  const auto found = object.find(key);
  if (found == object.end()) return static_cast<const Json*>(nullptr);
  return &*found;
}

Result<const Json*> Args::optional_value(std::string_view key) const {
  auto found = find(key);
  // An explicit null is folded into "missing" here, so the optional getters treat both alike.
  if (found && found.value() && found.value()->is_null()) return static_cast<const Json*>(nullptr);
  return found;
}

// Only absence is an error at this point. A null value passes through, and the typed getters then
// report it as a type mismatch.
Result<const Json*> Args::required_value(std::string_view key) const {
  auto found = find(key);
  if (found && !found.value()) {
    return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  return found;
}

Result<const Json*> Args::string_value(std::string_view key, bool required) const {
  auto value = required ? required_value(key) : optional_value(key);
  // The pointer is tested before use because an optional lookup may succeed with nullptr.
  if (value && value.value() && !value.value()->is_string()) {
    return invalid(key, type_mismatch(*value.value(), "a string"));
  }
  return value;
}

std::string Args::take(const Json& found) const {
  // Without ownership the string is copied and the payload stays intact. With it, the string is
  // moved out, so the same key should not be read again afterwards.
  if (!owned_) return found.get<std::string>();
  // `found` lies inside the payload this decoder was given to own.
  return std::move(const_cast<Json&>(found).get_ref<std::string&>());
}

Result<std::string> Args::text(std::string_view key) const {
  auto value = string_value(key, true);
  if (!value) return value.error();
  return value.value()->get<std::string>();
}

// The outer Result tells failure from success, the inner optional tells absence from a value; an
// empty string counts as a value.
Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  auto value = string_value(key, false);
  if (!value) return value.error();
  if (!value.value()) return std::optional<std::string>{};
  return std::optional<std::string>(value.value()->get<std::string>());
}

Result<std::string> Args::take_text(std::string_view key) const {
  auto value = string_value(key, true);
  if (!value) return value.error();
  return take(*value.value());
}

Result<std::optional<std::string>> Args::take_optional_text(std::string_view key) const {
  auto value = string_value(key, false);
  if (!value) return value.error();
  if (!value.value()) return std::optional<std::string>{};
  return std::optional<std::string>(take(*value.value()));
}

Error state_not_managed(std::string_view parameter, std::string_view command) {
  return Error{"state not managed for field `" + std::string(parameter) + "` on command `" + std::string(command) +
                   "`; it must be registered before the command can run",
               ErrorKind::Other};
}

// Integers are accepted as well and converted to double, so those beyond 2^53 may lose precision.
Result<std::optional<double>> Args::optional_number(std::string_view key) const {
  auto value = optional_value(key);
  if (!value) return value.error();
  const Json* json = value.value();
  if (!json) return std::optional<double>{};
  if (!json->is_number()) return invalid(key, type_mismatch(*json, "a number"));
  return std::optional<double>(json->get<double>());
}

Result<double> Args::number(std::string_view key) const {
  auto value = required_value(key);
  if (!value) return value.error();
  const Json& json = *value.value();
  if (!json.is_number()) return invalid(key, type_mismatch(json, "a number"));
  return json.get<double>();
}

Result<std::optional<std::uint64_t>> Args::optional_unsigned(std::string_view key) const {
  auto value = optional_value(key);
  if (!value) return value.error();
  if (!value.value()) return std::optional<std::uint64_t>{};
  // With the largest 64-bit value as `max`, the range check cannot fail; what remains refused is
  // non-numbers, negatives, fractions and floats of 2^64 or more.
  auto number = whole_number(*value.value(), std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!number) return invalid(key, number.error().message);
  return std::optional<std::uint64_t>(number.value());
}

}  // namespace host
