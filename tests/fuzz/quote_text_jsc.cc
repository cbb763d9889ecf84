// quote_text evaluated by JavaScriptCore in strict code: the literal always
// parses as one expression and its value is the input (malformed UTF-8 as
// U+FFFD, one for each maximal ill-formed subsequence). The engine is the
// one the shell's pages run on; the context is made once per process.
#include <jsc/jsc.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "quote_text.h"
#include "utf8.h"

namespace {

// A fresh context now and then, so that what the old one made can be
// collected: one context for every run lets memory grow for the run's life.
JSCContext* context() {
  static JSCContext* current = nullptr;
  static unsigned uses = 0;
  if (current == nullptr || ++uses % 5000 == 0) {
    if (current != nullptr) g_object_unref(current);
    current = jsc_context_new();
  }
  return current;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::string literal = shell::quote_text(input);
  // A function body in strict code, so that the literal is read by the
  // strict grammar (no legacy octal escapes) and nothing may follow it.
  const std::string script = "(function () { 'use strict'; return (" + literal + "\n); })()";
  JSCValue* value = jsc_context_evaluate(context(), script.data(), static_cast<gssize>(script.size()));
  JSCException* exception = jsc_context_get_exception(context());
  std::string error;
  if (exception != nullptr) {
    const char* message = jsc_exception_get_message(exception);
    error = message ? message : "an exception";
    jsc_context_clear_exception(context());
  }
  FUZZ_CHECK(exception == nullptr && jsc_value_is_string(value),
             "input " + fuzz::shown(input) + " gave " + fuzz::shown(literal) + ", which does not evaluate: " + error);
  // As bytes: the value may hold U+0000, which would end a C string.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize length = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  const std::string evaluated(chars ? chars : "", chars ? length : 0);
  g_bytes_unref(bytes);
  g_object_unref(value);
  const std::string expected = fuzz::lossy_utf8(input);
  FUZZ_CHECK(evaluated == expected, "input " + fuzz::shown(input) + " gave " + fuzz::shown(literal) +
                                        ", which evaluates to " + fuzz::shown(evaluated));
  return 0;
}
