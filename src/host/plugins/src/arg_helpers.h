// Argument decoders beyond host::Args, with the same error texts, and the
// small answers every plugin shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/args.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/result.h"

namespace host::plugins {

class MoreArgs {
 public:
  explicit MoreArgs(const Invocation& call) : command_(call.command), payload_(call.payload) {}
  MoreArgs(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  // The value under `key`, or null when it is missing or null.
  Result<const Json*> optional_value(std::string_view key) const;
  Result<const Json*> value(std::string_view key) const;

  Result<bool> flag(std::string_view key) const;
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  Result<std::uint32_t> resource_id(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_resource_id(std::string_view key) const;
  Result<std::uint64_t> unsigned_number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<std::vector<std::uint32_t>> resource_id_list(std::string_view key) const;
  // An array of numbers 0..255.
  Result<std::vector<std::uint8_t>> byte_list(std::string_view key) const;

  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  Error missing(std::string_view key) const;

  std::string_view command_;
  const Payload& payload_;
};

// Checks a decoded value as a whole number within 0..max.
Result<std::uint64_t> whole_number(const Json& value, std::uint64_t max, std::string_view expected);

}  // namespace host::plugins
