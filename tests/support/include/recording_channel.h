// A responder channel for tests: keeps the answers a call gets.
#pragma once

#include <atomic>
#include <string>

#include "host/invocation.h"
#include "host/json.h"

namespace test_support {

struct Answer {
  bool ok = false;
  host::Json value;   // when ok
  std::string error;  // when not
  int count = 0;      // how many answers arrived
};

class RecordingChannel final : public host::Responder::Channel {
 public:
  void resolve(host::Json value) override {
    ++answer.count;
    answer.ok = true;
    answer.value = std::move(value);
    done = true;
  }
  void reject(std::string error) override {
    ++answer.count;
    answer.ok = false;
    answer.error = std::move(error);
    done = true;
  }
  Answer answer;
  std::atomic<bool> done{false};  // set after the answer is in place
};

}  // namespace test_support
