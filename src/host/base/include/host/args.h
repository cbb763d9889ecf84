// Decoding named command arguments from a call's payload, with the error
// texts pages see when an argument does not fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/invocation.h"
#include "host/result.h"

namespace host {

class Args {
 public:
  Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}
  // Over a payload of the caller's own: texts can then be taken out of it.
  Args(std::string_view command, Payload& payload) : command_(command), payload_(payload), owned_(&payload) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // The same checks; the text is moved out of the payload when it is the
  // caller's own, so a large argument is not copied.
  Result<std::string> take_text(std::string_view key) const;
  Result<std::optional<std::string>> take_optional_text(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_unsigned(std::string_view key) const;

  // The building blocks of further decoders. Every one fails when the
  // payload is bytes.
  // The value under `key`, or nullptr when it is missing or null.
  Result<const Json*> optional_value(std::string_view key) const;
  // The value under `key` (possibly null); the missing-key error when absent.
  Result<const Json*> required_value(std::string_view key) const;
  // The error text for `key` with an inner reason.
  Error invalid(std::string_view key, std::string_view reason) const;

  std::string_view command() const { return command_; }

 private:
  // The value under `key`, or nullptr when the key is missing.
  Result<const Json*> find(std::string_view key) const;

  // The value under `key` when it is a string; null when optional and absent.
  Result<const Json*> string_value(std::string_view key, bool required) const;
  // The string under `key` for taking: moved when the payload is owned.
  std::string take(const Json& found) const;

  std::string_view command_;
  const Payload& payload_;
  Payload* owned_ = nullptr;
};

// The error of a command that takes managed state nobody registered.
Error state_not_managed(std::string_view parameter, std::string_view command);

// "invalid type: string \"800\", expected a number" and the like. A long
// value is echoed as a short prefix with its size.
std::string type_mismatch(const Json& value, std::string_view expected);

// `value` as a whole number in 0..max; the type-mismatch text naming
// `expected` otherwise.
Result<std::uint64_t> whole_number(const Json& value, std::uint64_t max, std::string_view expected);

}  // namespace host
