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

class MoreArgs : public Args {
 public:
  explicit MoreArgs(const Invocation& call) : Args(call.command, call.payload) {}
  MoreArgs(std::string_view command, const Payload& payload) : Args(command, payload) {}

  // The value under `key`, or null when it is missing or null.
  Result<const Json*> value(std::string_view key) const { return required_value(key); }

  Result<bool> flag(std::string_view key) const;
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  Result<std::uint32_t> resource_id(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_resource_id(std::string_view key) const;
  Result<std::uint64_t> unsigned_number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<std::vector<std::uint32_t>> resource_id_list(std::string_view key) const;
  // An array of numbers 0..255.
  Result<std::vector<std::uint8_t>> byte_list(std::string_view key) const;
};

}  // namespace host::plugins
