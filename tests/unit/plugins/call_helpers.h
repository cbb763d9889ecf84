// Calling plugin commands in tests and reading their answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/acl/manifest.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/plugin.h"

namespace plugin_tests {

struct Answer {
  bool ok = false;
  host::Json value;   // when ok
  std::string error;  // when not
  int count = 0;      // how many answers arrived
};

class CapturingChannel final : public host::Responder::Channel {
 public:
  void send(std::string reply) override {
    const host::Json parsed = host::Json::parse(reply);
    ++answer.count;
    answer.ok = parsed.at("ok").get<bool>();
    if (answer.ok) {
      answer.value = parsed.at("value");
    } else {
      answer.error = parsed.at("error").get<std::string>();
    }
  }
  Answer answer;
};

inline Answer call(const host::CorePlugin& plugin, const std::string& command, host::Payload payload,
                   host::App* app = nullptr) {
  auto channel = std::make_shared<CapturingChannel>();
  const auto found = plugin.commands.find(command);
  if (found == plugin.commands.end()) return Answer{false, nullptr, "no such command", 0};
  found->second(host::Invocation{command, std::move(payload), host::CallingWindow{app, "main", ""},
                                 host::Responder(channel)});
  return channel->answer;
}


}  // namespace plugin_tests
