#include "js_value.h"

#include <jsc/jsc.h>

#include <cmath>

#include "host/gobject.h"

namespace host {
namespace {

constexpr int kMaxDepth = 128;

using ValueRef = GRef<JSCValue>;

std::string to_text(JSCValue* value) {
  GCharPtr text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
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
  if (jsc_value_is_typed_array(value)) {
    gsize length = 0;
    const auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(value, &length));
    Json bytes = Json::array();
    for (gsize i = 0; i < length; ++i) bytes.push_back(data[i]);
    return bytes;
  }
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
  if (jsc_value_is_typed_array(value) || jsc_value_is_array_buffer(value)) {
    gsize length = 0;
    const auto* data = static_cast<const std::uint8_t*>(
        jsc_value_is_typed_array(value) ? jsc_value_typed_array_get_data(value, &length)
                                        : jsc_value_array_buffer_get_data(value, &length));
    return Payload(std::vector<std::uint8_t>(data, data + length));
  }
  auto json = json_from_js(value);
  if (!json) return json.error();
  return Payload(std::move(json).value());
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  ValueRef member = ValueRef::adopt(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(member.get())) return std::nullopt;
  return to_text(member.get());
}

}  // namespace host
