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

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_unsigned(std::string_view key) const;

 private:
  // The value under `key`: absent (nullptr) when missing or null; an error
  // when the payload is bytes.
  Result<const Json*> lookup(std::string_view key) const;
  Error invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const Payload& payload_;
};

// "invalid type: string \"800\", expected a number" and the like.
std::string type_mismatch(const Json& value, std::string_view expected);

}  // namespace host
