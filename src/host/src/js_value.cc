/*
 * Reads a page's call message into a command name and a payload, and turns JSON answers back into
 * script values. Building a MessageReader fetches the script's two steps through reader_for, which
 * keeps one set for the latest context, key and budget, and runs the head step at once. The body
 * step runs only when payload() is called, and its result is parsed as JSON, decoded as bytes or
 * passed on as an error. Restorer repairs the parsed JSON, because long texts travel beside it and
 * are named in it by markers.
 */
#include "js_value.h"

#include <jsc/jsc.h>

#include <charconv>
#include <cmath>

#include "mv_host_scripts.h"

namespace host {
namespace {

using ValueRef = GRef<JSCValue>;

// Integers from 2^53 on are not exact in a page's numbers; they are kept as
// the doubles they were.
constexpr double kExactIntegers = 9007199254740992.0;

// The whole string. The reader hands over well-formed texts only, which
// the engine turns into UTF-8 without loss, NUL characters included.
std::string text_of(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // The data pointer can be null for zero bytes, and a std::string must not be built from null.
  return data ? std::string(data, size) : std::string();
}

// The getter hands over a reference of its own, so it is adopted and not retained again. An index
// past the end yields undefined, which the callers' type checks turn down.
ValueRef item(JSCValue* list, unsigned index) {
  return ValueRef::adopt(jsc_value_object_get_property_at_index(list, index));
}

// The reader's two steps, made once for a script context, key and budget.
// Messages all arrive in the one context of the host's process.
struct Reader {
  // Holding a reference keeps the address from being reused by another context, which the pointer
  // comparison in reader_for would take for this one.
  GRef<JSCContext> context;
  std::string key;
  Budget budget{};
  ValueRef head;
  ValueRef body;
};

bool same_budget(const Budget& a, const Budget& b) {
  return a.values == b.values && a.text == b.text && a.depth == b.depth;
}

// Main thread only. Kept for the life of the process.
const Reader* reader_for(JSCContext* context, std::string_view key, const Budget& budget) {
  // There is one entry only: a call with another context, key or budget replaces it, and going
  // back builds it again.
  static auto* cached = new Reader;
  if (cached->context.get() == context && cached->key == key && same_budget(cached->budget, budget)) {
    return cached;
  }
  *cached = Reader{};
  const auto& source = host_scripts::message_reader_js;
  ValueRef factory = ValueRef::adopt(jsc_context_evaluate(context, reinterpret_cast<const char*>(source.data()),
                                                          static_cast<gssize>(source.size())));
  // A string_view need not end in NUL, while G_TYPE_STRING reads up to one.
  const std::string key_text(key);
  ValueRef steps;
  if (factory && jsc_value_is_function(factory.get())) {
    // The arguments are variadic pairs of type and value, closed by G_TYPE_NONE. G_TYPE_DOUBLE
    // takes a double off the list, so the size_t limits must be cast before they are passed.
    steps = ValueRef::adopt(jsc_value_function_call(
        factory.get(), G_TYPE_STRING, key_text.c_str(), G_TYPE_DOUBLE, static_cast<double>(budget.values),
        G_TYPE_DOUBLE, static_cast<double>(budget.text), G_TYPE_DOUBLE, static_cast<double>(budget.depth),
        G_TYPE_NONE));
  }
  // An exception stays set on the context until it is cleared. Left here, it would make the next
  // run_step report a failure that was not its own.
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
  if (!steps || !jsc_value_is_object(steps.get())) return nullptr;
  cached->head = ValueRef::adopt(jsc_value_object_get_property(steps.get(), "head"));
  cached->body = ValueRef::adopt(jsc_value_object_get_property(steps.get(), "body"));
  // The identity is filled in only once the steps exist. After a failed build the context stays
  // null, so the next call misses the cache and tries again.
  cached->context = GRef<JSCContext>::retain(context);
  cached->key = key_text;
  cached->budget = budget;
  return cached;
}

// Calls one step of the reader on the message; null when it threw.
ValueRef run_step(JSCValue* step, JSCValue* message) {
  JSCContext* context = jsc_value_get_context(message);
  ValueRef result = ValueRef::adopt(jsc_value_function_call(step, JSC_TYPE_VALUE, message, G_TYPE_NONE));
  if (jsc_context_get_exception(context)) {
    jsc_context_clear_exception(context);
    return {};
  }
  return result;
}

Error unreadable() { return Error{"the arguments cannot be read", ErrorKind::InvalidArgs}; }

// Puts the long texts back where their markers stand, drops the mark that
// escapes a text starting with NUL, and turns integers beyond the exact
// range of a double back into the doubles they were.
class Restorer {
 public:
  explicit Restorer(JSCValue* list) : list_(list) {}

  // Walks the tree in place and stops at the first marker that cannot be resolved, which may leave
  // the value half restored; json_payload then drops it. Only the values of an object are visited,
  // not its keys.
  bool restore(Json& value) const {
    if (value.is_string()) return restore_text(value.get_ref<std::string&>());
    // This test comes first because is_number_integer also holds for unsigned numbers, and reading
    // a large one as int64_t would change its value.
    if (value.is_number_unsigned()) {
      // For example, 9007199254740991 stays an integer, while 9007199254740993 becomes the double
      // 9007199254740992.
      if (static_cast<double>(value.get<std::uint64_t>()) >= kExactIntegers) {
        value = static_cast<double>(value.get<std::uint64_t>());
      }
      return true;
    }
    if (value.is_number_integer()) {
      if (std::fabs(static_cast<double>(value.get<std::int64_t>())) >= kExactIntegers) {
        value = static_cast<double>(value.get<std::int64_t>());
      }
      return true;
    }
    if (value.is_structured()) {
      for (Json& member : value) {
        if (!restore(member)) return false;
      }
    }
    return true;
  }

 private:
  // A text starting with NUL is either escaped or a marker. NUL NUL "a" loses one NUL and becomes
  // NUL "a"; NUL "3" stands for long text 3, found at index 4 of the list because index 0 holds
  // the JSON itself.
  bool restore_text(std::string& text) const {
    if (text.empty() || text.front() != '\0') return true;
    if (text.size() > 1 && text[1] == '\0') {
      text.erase(0, 1);
      return true;
    }
    unsigned index = 0;
    const char* first = text.data() + 1;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, index);
    // The digits must fill the rest of the text, so a lone NUL or NUL "3x" fails, and so does any
    // marker when there is no list. The upper bound keeps index + 1 from wrapping.
    if (!list_ || error != std::errc() || end != last || index >= 0xFFFFFFFEu) return false;
    ValueRef long_text = item(list_, index + 1);
    if (!jsc_value_is_string(long_text.get())) return false;
    // The long text goes in as it is and is not searched for markers, even if it starts with NUL.
    text = text_of(long_text.get());
    return true;
  }

  // Borrowed: the array must stay alive while restore runs.
  JSCValue* list_;
};

// GCC sees the bytes alternative of a payload moved before it is set when
// the sanitizers are on; only the JSON alternative is ever set here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Result<Payload> json_payload(Json value) { return Payload(std::move(value)); }
#pragma GCC diagnostic pop

Result<Payload> json_payload(const std::string& text, JSCValue* long_texts) {
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !Restorer(long_texts).restore(value)) return unreadable();
  return json_payload(std::move(value));
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned min = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off at the end is refused here, before the loop reads its following bytes.
    if (i + length > text.size()) return false;
    // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. E2 82 AC starts as 0x02, grows to 0x82 and ends as 0x20AC.
    unsigned code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // The minimum turns down overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and codes
    // past U+10FFFF are refused as well.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

// The message is kept as a plain pointer, so it must live until the last payload() call. If the
// steps cannot be built or the head step gives nothing, keyed() stays false and command() keeps
// its initial error.
MessageReader::MessageReader(JSCValue* message, std::string_view key, const Budget& budget)
    : message_(message) {
  const Reader* reader = reader_for(jsc_value_get_context(message), key, budget);
  if (!reader) return;
  // Takes its own reference, since a later reader with another key or budget empties the cache
  // entry.
  body_ = ValueRef::retain(reader->body.get());
  ValueRef head = run_step(reader->head.get(), message);
  if (!head || jsc_value_is_null(head.get()) || jsc_value_is_undefined(head.get())) return;
  keyed_ = true;
  if (jsc_value_is_string(head.get())) {
    std::string marked = text_of(head.get());
    // The first character is a mark and not part of the name: "+open" means command "open" with a
    // payload; any other mark means no payload.
    has_payload_ = !marked.empty() && marked.front() == '+';
    if (!marked.empty()) marked.erase(0, 1);
    command_ = std::move(marked);
  } else {
    command_ = Error{"the command name is too long: more than " + std::to_string(budget.text) + " characters",
                     ErrorKind::InvalidArgs};
  }
}

// The body step answers in one of four shapes: a string is plain JSON; an array led by a string is
// JSON followed by its long texts; one led by a boolean holds bytes as text in second place; any
// other array holds an error text there.
Result<Payload> MessageReader::payload() const {
  if (!has_payload_) return json_payload(Json::object());
  if (!body_) return unreadable();
  ValueRef result = run_step(body_.get(), message_);
  if (!result) return unreadable();
  if (jsc_value_is_string(result.get())) return json_payload(text_of(result.get()), nullptr);
  if (!jsc_value_is_array(result.get())) return unreadable();
  ValueRef first = item(result.get(), 0);
  // Tested before the second item is fetched, because a JSON text may come with no long texts
  // after it.
  if (jsc_value_is_string(first.get())) return json_payload(text_of(first.get()), result.get());
  ValueRef second = item(result.get(), 1);
  if (!jsc_value_is_string(second.get())) return unreadable();
  if (jsc_value_is_boolean(first.get())) {
    auto bytes = bytes_from_text(text_of(second.get()));
    if (!bytes) return bytes.error();
    return Payload(std::move(bytes).value());
  }
  return Error{text_of(second.get()), ErrorKind::InvalidArgs};
}

GRef<JSCValue> js_value(JSCContext* context, const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return ValueRef::adopt(jsc_value_new_boolean(context, value.get<bool>()));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no NaN or infinity, so they become null here just as dump writes them inside
      // containers.
      if (std::isfinite(number)) return ValueRef::adopt(jsc_value_new_number(context, number));
      return ValueRef::adopt(jsc_value_new_null(context));
    }
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // Bad UTF-8 leaves the switch for the dump below, which replaces the bad bytes.
      if (!valid_utf8(text)) break;
      GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
      return ValueRef::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
    }
    case Json::value_t::array:
    case Json::value_t::object:
      break;
    default:
      return ValueRef::adopt(jsc_value_new_null(context));
  }
  // dump writes NUL as an escape, so c_str() cannot cut the text short.
  const std::string json = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return ValueRef::adopt(jsc_value_new_from_json(context, json.c_str()));
}

std::string error_text(const Json& error) { return error.dump(-1, ' ', true, Json::error_handler_t::replace); }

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
      // U+00E9 arrives as C3 A9: 0x03 shifted by six gives 0xC0, and 0x29 from the second byte
      // makes 0xE9. The lead C2 covers 0x80 to 0xBF in the same way.
      bytes.push_back(static_cast<std::uint8_t>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      return Error{"the bytes payload is malformed"};
    }
  }
  return bytes;
}

}  // namespace host
