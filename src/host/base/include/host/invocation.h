// One command call from a page: its name, payload, calling window and the
// responder through which it is answered exactly once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/json.h"
#include "host/managed_state.h"

namespace host {

class App;

// A JSON value (normally an object of named arguments) or raw bytes.
using Payload = std::variant<Json, std::vector<std::uint8_t>>;

// Answers one call. Callable from any thread; only the first answer counts,
// and it reaches the page on the main thread. A reply whose window is gone by
// then is dropped quietly.
class Responder {
 public:
  class Channel;  // how the answer travels back; provided by the bridge

  Responder() = default;
  explicit Responder(std::shared_ptr<Channel> channel);

  // Whether an answer has been given already, through any copy.
  bool answered() const;

  void resolve(Json value) const;
  void reject(std::string error) const;

  // Answers with the value or the error of a command result.
  template <class Outcome>
  void answer(Outcome&& outcome) const {
    if (outcome) {
      resolve(std::forward<Outcome>(outcome).value());
    } else {
      reject(outcome.error().message);
    }
  }

 private:
  struct Shared;
  // Returns the channel when this is the first answer, null otherwise.
  Channel* claim() const;
  std::shared_ptr<Shared> shared_;
};

class Responder::Channel {
 public:
  virtual ~Channel() = default;
  // The one answer of a call: the command's value, or its error text. Only
  // one of them is called, at most once per call, from any thread.
  virtual void resolve(Json value) = 0;
  virtual void reject(std::string error) = 0;
};

struct CallingWindow {
  App* app = nullptr;
  std::string label;
  std::string page_url;  // the address of the page that made the call
};

struct Invocation {
  std::string command;
  Payload payload;
  CallingWindow window;
  Responder responder;
  // The application's managed state, for commands that take some.
  ManagedState* state = nullptr;
};

}  // namespace host
