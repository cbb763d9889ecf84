// Calling plugin commands in tests and reading their answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/acl/manifest.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/plugin.h"
#include "recording_channel.h"

namespace plugin_tests {

using test_support::Answer;
using CapturingChannel = test_support::RecordingChannel;

// Runs the command as a call from a window labelled main with an empty page address, and returns
// what the channel recorded. The channel is read as soon as the handler returns, so a later reply
// would not be seen.
inline Answer call(const host::CorePlugin& plugin, const std::string& command, host::Payload payload,
                   host::App* app = nullptr) {
  auto channel = std::make_shared<CapturingChannel>();
  const auto found = plugin.commands.find(command);
  // An unknown name becomes a failed answer with its own text, so a mistyped command shows up in
  // the compared error.
  if (found == plugin.commands.end()) return Answer{false, nullptr, "no such command", 0};
  found->second(host::Invocation{command, std::move(payload), host::CallingWindow{app, "main", ""},
                                 host::Responder(channel)});
  return channel->answer;
}


}  // namespace plugin_tests
