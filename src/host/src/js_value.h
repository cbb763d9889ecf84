// Reading the call messages that pages post, and making the values that
// answer them, in the host's own script context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/gobject.h"
#include "host/invocation.h"
#include "host/result.h"

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

namespace host {

// What one call may carry. Far above any real call (a 2 MiB download chunk
// as base64 text is 2.8 Mi characters and one value), low enough that
// reading a call over it stays a matter of milliseconds and a few tens of
// MiB. The page script checks the same limits before a call leaves it.
struct Budget {
  std::size_t values = 100'000;     // every value counts, containers included
  std::size_t text = 16u << 20;     // UTF-16 code units of texts and keys, or bytes
  std::size_t depth = 128;          // nesting of arrays and objects
};

inline constexpr Budget kCallBudget{};

// One call message, read on the main thread. Only what is asked for is
// read: the key and the command name when the reader is made, the payload
// when `payload` is called.
class MessageReader {
 public:
  MessageReader(JSCValue* message, std::string_view key, const Budget& budget = kCallBudget);

  // Whether the message carries the invocation key.
  bool keyed() const { return keyed_; }

  // The command name, whole; an error when it is longer than the text budget.
  const Result<std::string>& command() const { return command_; }

  // The arguments as JSON, raw bytes, or the reason why they cannot be taken
  // (over the budget, or the page could not send them).
  Result<Payload> payload() const;

 private:
  JSCValue* message_;
  GRef<JSCValue> body_;
  bool keyed_ = false;
  bool has_payload_ = false;  // none stands for no arguments: an empty object
  Result<std::string> command_ = Error{"no command"};
};

// A command's value as a value of `context`. Texts that are not valid UTF-8
// have their bad bytes replaced with U+FFFD.
GRef<JSCValue> js_value(JSCContext* context, const Json& value);

// An error text as the page script receives it: written as JSON in ASCII,
// so that it passes the engine's error message whole, NUL included.
std::string error_text(const Json& error);

// A bytes payload: the page sends it as a text of one character per byte,
// since typed arrays do not survive the trip out of the web process.
Result<std::vector<std::uint8_t>> bytes_from_text(std::string_view text);

}  // namespace host
