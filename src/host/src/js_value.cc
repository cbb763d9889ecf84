#include "js_value.h"

#include <jsc/jsc.h>

#include <cmath>

#include "host/gobject.h"

namespace host {
namespace {

constexpr int kMaxDepth = 128;

using ValueRef = GRef<JSCValue>;

// The whole string, NUL characters included.
std::string to_text(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return data ? std::string(data, size) : std::string();
}

Result<Json> convert(JSCValue* value, int depth) {
  if (depth > kMaxDepth) return Error{"the value is nested too deeply"};
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return Json(nullptr);
  if (jsc_value_is_boolean(value)) return Json(jsc_value_to_boolean(value) != 0);
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (!std::isfinite(number)) return Json(nullptr);
    if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
      return Json(static_cast<std::int64_t>(number));
    }
    return Json(number);
  }
  if (jsc_value_is_string(value)) return Json(to_text(value));
  if (jsc_value_is_array(value)) {
    ValueRef length_value = ValueRef::adopt(jsc_value_object_get_property(value, "length"));
    const auto length = static_cast<guint>(std::max(0, jsc_value_to_int32(length_value.get())));
    Json array = Json::array();
    for (guint i = 0; i < length; ++i) {
      ValueRef item = ValueRef::adopt(jsc_value_object_get_property_at_index(value, i));
      auto converted = convert(item.get(), depth + 1);
      if (!converted) return converted;
      array.push_back(std::move(converted).value());
    }
    return array;
  }
  if (jsc_value_is_object(value)) {
    Json object = Json::object();
    gchar** names = jsc_value_object_enumerate_properties(value);
    for (gchar** name = names; name && *name; ++name) {
      ValueRef member = ValueRef::adopt(jsc_value_object_get_property(value, *name));
      if (jsc_value_is_function(member.get()) || jsc_value_is_undefined(member.get())) continue;
      auto converted = convert(member.get(), depth + 1);
      if (!converted) {
        g_strfreev(names);
        return converted;
      }
      object[*name] = std::move(converted).value();
    }
    g_strfreev(names);
    return object;
  }
  return Json(nullptr);
}

}  // namespace

Result<Json> json_from_js(JSCValue* value) { return convert(value, 0); }

Result<Payload> payload_from_js(JSCValue* value) {
  auto json = json_from_js(value);
  if (!json) return json.error();
  return Payload(std::move(json).value());
}

Result<std::vector<std::uint8_t>> bytes_from_text(std::string_view text) {
  // Each character of the text stands for one byte (U+0000 to U+00FF), in
  // UTF-8 as the engine hands strings over.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes.push_back(lead);
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      bytes.push_back(static_cast<std::uint8_t>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      return Error{"the bytes payload is malformed"};
    }
  }
  return bytes;
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  ValueRef member = ValueRef::adopt(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(member.get())) return std::nullopt;
  return to_text(member.get());
}

}  // namespace host
