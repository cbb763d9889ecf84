// The argument decoders (host::Args and the plugins' MoreArgs) over a payload
// read from the input: JSON when it is JSON, raw bytes otherwise. Every
// command's arguments go through these decoders.
//
// Each decoder is checked against the plain rule of its kind for the keys
// the payload has and a few it has not: a bytes payload fails every key, a
// payload that is not an object has no keys, a missing (or, for optional
// arguments, null) key is absent, a value of another kind fails with the
// "invalid args" text. Error texts stay valid UTF-8 and short however long
// the value is. Taking a text out of an owned payload gives what reading it
// gives.
//
// How script values become a payload is the target call_payload.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arg_helpers.h"
#include "fuzz_check.h"
#include "utf8.h"
#include "host/args.h"

namespace {

using host::Json;
using host::Payload;

constexpr std::string_view kCommand = "fuzz_command";
// The error text around an echoed value: far below what a long value would give.
constexpr std::size_t kLongestError = 400;

std::optional<std::uint64_t> reference_whole(const Json& value, std::uint64_t max) {
  std::optional<std::uint64_t> number;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    if (value.get<std::int64_t>() >= 0) number = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // Whole, not negative and below 2^64: exactly representable as u64.
    if (std::isfinite(d) && d >= 0 && std::trunc(d) == d && d < 0x1p64) number = static_cast<std::uint64_t>(d);
  }
  if (number && *number > max) number.reset();
  return number;
}

template <class T>
void check_error(const host::Result<T>& result, std::string_view key, const std::string& what) {
  FUZZ_CHECK(!result, what + ": decoded where it must fail");
  const host::Error& error = result.error();
  const std::string head = "invalid args `" + std::string(key) + "` for command `" + std::string(kCommand) + "`: ";
  FUZZ_CHECK(error.kind == host::ErrorKind::InvalidArgs && error.message.starts_with(head),
             what + ": error " + fuzz::shown(error.message));
  FUZZ_CHECK(error.message.size() <= head.size() + 2 * key.size() + 2 * kCommand.size() + kLongestError,
             what + ": error of " + std::to_string(error.message.size()) + " bytes");
  FUZZ_CHECK(fuzz::is_valid_utf8(error.message), what + ": error " + fuzz::shown(error.message));
}

template <class T>
void check_value(const host::Result<T>& result, const T& expected, const std::string& what) {
  FUZZ_CHECK(result, what + ": failed with " + fuzz::shown(result ? std::string() : result.error().message));
  FUZZ_CHECK(result.value() == expected, what + ": wrong value");
}

// The value under `key` as the decoders must see it; null when the payload is
// no object or lacks the key.
const Json* lookup(const Json& payload, const std::string& key) {
  if (!payload.is_object()) return nullptr;
  const auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

void check_key(const Payload& payload, const std::string& key) {
  const host::plugins::MoreArgs args(kCommand, payload);
  const std::string what = "key " + fuzz::shown(key);

  if (!std::holds_alternative<Json>(payload)) {
    check_error(args.text(key), key, what + " text");
    check_error(args.optional_text(key), key, what + " optional_text");
    check_error(args.number(key), key, what + " number");
    check_error(args.optional_number(key), key, what + " optional_number");
    check_error(args.optional_unsigned(key), key, what + " optional_unsigned");
    check_error(args.flag(key), key, what + " flag");
    check_error(args.byte_list(key), key, what + " byte_list");
    return;
  }

  const Json* value = lookup(std::get<Json>(payload), key);
  const bool absent = value == nullptr || value->is_null();

  // Texts.
  if (value && value->is_string()) {
    const std::string text = value->get<std::string>();
    check_value(args.text(key), text, what + " text");
    check_value(args.optional_text(key), std::optional<std::string>(text), what + " optional_text");
    Payload owned = payload;
    const host::Args taking(kCommand, owned);
    check_value(taking.take_text(key), text, what + " take_text");
    Payload owned_again = payload;
    const host::Args taking_again(kCommand, owned_again);
    check_value(taking_again.take_optional_text(key), std::optional<std::string>(text),
                what + " take_optional_text");
  } else {
    check_error(args.text(key), key, what + " text");
    if (absent) {
      check_value(args.optional_text(key), std::optional<std::string>(), what + " optional_text");
    } else {
      check_error(args.optional_text(key), key, what + " optional_text");
    }
  }

  // Numbers.
  if (value && value->is_number()) {
    const auto number = args.number(key);
    FUZZ_CHECK(number, what + " number failed");
    const double expected = value->get<double>();
    FUZZ_CHECK(number.value() == expected || (std::isnan(expected) && std::isnan(number.value())),
               what + " number: wrong value");
  } else {
    check_error(args.number(key), key, what + " number");
    if (absent) check_value(args.optional_number(key), std::optional<double>(), what + " optional_number");
    else check_error(args.optional_number(key), key, what + " optional_number");
  }

  // Whole numbers: u64, u32 resource ids.
  const auto u64 = absent ? std::nullopt : reference_whole(*value, std::numeric_limits<std::uint64_t>::max());
  if (absent) {
    check_value(args.optional_unsigned(key), std::optional<std::uint64_t>(), what + " optional_unsigned");
    check_value(args.optional_resource_id(key), std::optional<std::uint32_t>(), what + " optional_resource_id");
  } else if (u64) {
    check_value(args.optional_unsigned(key), std::optional<std::uint64_t>(u64), what + " optional_unsigned");
  } else {
    check_error(args.optional_unsigned(key), key, what + " optional_unsigned");
  }
  if (value) {
    const auto u32 = reference_whole(*value, std::numeric_limits<std::uint32_t>::max());
    if (u32) check_value(args.resource_id(key), static_cast<std::uint32_t>(*u32), what + " resource_id");
    else check_error(args.resource_id(key), key, what + " resource_id");
    if (u64) check_value(args.unsigned_number(key), *u64, what + " unsigned_number");
    else check_error(args.unsigned_number(key), key, what + " unsigned_number");
  } else {
    check_error(args.resource_id(key), key, what + " resource_id");
  }

  // Flags.
  if (value && value->is_boolean()) {
    check_value(args.flag(key), value->get<bool>(), what + " flag");
    check_value(args.optional_flag(key), std::optional<bool>(value->get<bool>()), what + " optional_flag");
  } else {
    check_error(args.flag(key), key, what + " flag");
    if (absent) check_value(args.optional_flag(key), std::optional<bool>(), what + " optional_flag");
    else check_error(args.optional_flag(key), key, what + " optional_flag");
  }

  // Lists.
  std::optional<std::vector<std::string>> texts;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::vector<std::uint32_t>> ids;
  if (value && value->is_array()) {
    texts.emplace();
    bytes.emplace();
    ids.emplace();
    for (const Json& item : *value) {
      if (texts && item.is_string()) texts->push_back(item.get<std::string>());
      else texts.reset();
      const auto byte = reference_whole(item, 255);
      if (bytes && byte) bytes->push_back(static_cast<std::uint8_t>(*byte));
      else bytes.reset();
      const auto id = reference_whole(item, std::numeric_limits<std::uint32_t>::max());
      if (ids && id) ids->push_back(static_cast<std::uint32_t>(*id));
      else ids.reset();
    }
  }
  if (texts) check_value(args.text_list(key), *texts, what + " text_list");
  else check_error(args.text_list(key), key, what + " text_list");
  if (bytes) check_value(args.byte_list(key), *bytes, what + " byte_list");
  else check_error(args.byte_list(key), key, what + " byte_list");
  if (ids) check_value(args.resource_id_list(key), *ids, what + " resource_id_list");
  else check_error(args.resource_id_list(key), key, what + " resource_id_list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  const Payload payload = json.is_discarded() ? Payload(std::vector<std::uint8_t>(data, data + size))
                                              : Payload(std::move(json));

  std::vector<std::string> keys = {"path", "data", "id", "", "missing"};
  if (const Json* object = std::get_if<Json>(&payload); object && object->is_object()) {
    std::size_t taken = 0;
    for (const auto& item : object->items()) {
      if (++taken > 16) break;
      keys.push_back(item.key());
    }
  }
  for (const std::string& key : keys) check_key(payload, key);

  // The type-mismatch text of the whole payload stays short as well.
  if (const Json* object = std::get_if<Json>(&payload)) {
    const std::string mismatch = host::type_mismatch(*object, "a string");
    FUZZ_CHECK(mismatch.size() <= kLongestError && fuzz::is_valid_utf8(mismatch), fuzz::shown(mismatch));
  }
  return 0;
}
