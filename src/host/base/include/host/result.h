// A value or an error with a kind and a text: how fallible operations of the
// host answer.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace host {

// What went wrong, for callers that act on it; the message is what a page or
// a log line sees.
enum class ErrorKind {
  Other,
  InvalidArgs,  // a command's arguments did not decode
  Gone,         // the window or the loop it needs no longer exists
  Io,           // a file or process operation failed
  Busy,         // someone else holds what is needed
  Refused,      // not allowed, or turned down
  Worker,       // the work could not be handed to or run by a worker
  Unavailable,  // what the work needs is not on this machine
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
};

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> state_;
};

// The outcome of an operation that yields nothing but may fail.
struct Done {};
using Status = Result<Done>;

inline Status success() { return Done{}; }

}  // namespace host
