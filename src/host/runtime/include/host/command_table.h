// A declarative command table. Each entry names the thread its command runs
// on, the managed states it takes (decoded first), its typed arguments in
// order, and a body that receives the decoded values:
//
//   command("tts_speak", Runs::MainThread, tts_speak,
//           arg::text("text"), arg::optional_text("lang"), arg::optional_number("rate"))
//
// Decoding stops at the first parameter that fails; the call is then answered
// with that error and the body does not run. The table answers every call it
// takes exactly once, whatever the body does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/args.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/managed_state.h"
#include "host/result.h"

namespace host {

enum class Runs {
  MainThread,  // answered before the dispatcher returns
  Task,        // moved to a worker of the task runtime; answered when done
};

using CommandResult = Result<Json>;

namespace arg {

// Every parameter kind: `decode` turns the call into the value the body gets.
struct Text {
  std::string_view key;
  // The text is moved out of the payload: a large argument is not copied again.
  Result<std::string> decode(Invocation& call) const { return Args(call.command, call.payload).take_text(key); }
};
struct OptionalText {
  std::string_view key;
  Result<std::optional<std::string>> decode(Invocation& call) const {
    return Args(call.command, call.payload).take_optional_text(key);
  }
};
struct Number {
  std::string_view key;
  Result<double> decode(Invocation& call) const { return Args(call.command, call.payload).number(key); }
};
struct OptionalNumber {
  std::string_view key;
  Result<std::optional<double>> decode(Invocation& call) const {
    return Args(call.command, call.payload).optional_number(key);
  }
};
struct OptionalUnsigned {
  std::string_view key;
  Result<std::optional<std::uint64_t>> decode(Invocation& call) const {
    return Args(call.command, call.payload).optional_unsigned(key);
  }
};

// Application-wide state of type T, registered with the host beforehand. It
// does not read the payload; `name` is the parameter's name in the error.
template <class T>
struct State {
  std::string_view name;
  Result<std::shared_ptr<T>> decode(Invocation& call) const {
    std::shared_ptr<T> value = call.state ? call.state->get<T>() : nullptr;
    if (!value) return state_not_managed(name, call.command);
    return value;
  }
};

inline Text text(std::string_view key) { return {key}; }
inline OptionalText optional_text(std::string_view key) { return {key}; }
inline Number number(std::string_view key) { return {key}; }
inline OptionalNumber optional_number(std::string_view key) { return {key}; }
inline OptionalUnsigned optional_unsigned(std::string_view key) { return {key}; }
template <class T>
State<T> state(std::string_view name) {
  return {name};
}

template <class P>
inline constexpr bool is_state = false;
template <class T>
inline constexpr bool is_state<State<T>> = true;

}  // namespace arg

// One command of the table. `run` decodes, runs the body and answers; it is
// called on the thread `runs` names.
struct CommandEntry {
  std::string name;
  Runs runs = Runs::MainThread;
  std::function<void(Invocation&)> run;
};

namespace detail {

// True when no state comes after an argument: states are decoded first.
template <class... Params>
constexpr bool states_first() {
  bool seen_argument = false;
  bool ordered = true;
  ((arg::is_state<Params> ? (ordered = ordered && !seen_argument) : (seen_argument = true)), ...);
  return ordered;
}

// Decodes the parameters in order into `values`; the first failure wins.
template <std::size_t I = 0, class Tuple, class Params>
std::optional<Error> decode_all(Invocation& call, const Params& params, Tuple& values) {
  if constexpr (I == std::tuple_size_v<Params>) {
    return std::nullopt;
  } else {
    auto decoded = std::get<I>(params).decode(call);
    if (!decoded) return decoded.error();
    std::get<I>(values).emplace(std::move(decoded).value());
    return decode_all<I + 1>(call, params, values);
  }
}

// Runs `attempt`, turning anything it throws into an error answer.
void answer_guarded(const Invocation& call, const std::function<CommandResult()>& attempt);

}  // namespace detail

template <class Body, class... Params>
CommandEntry command(std::string name, Runs runs, Body body, Params... params) {
  static_assert(detail::states_first<Params...>(), "managed states come before the arguments");
  auto run = [body = std::move(body), params = std::make_tuple(std::move(params)...)](Invocation& call) {
    detail::answer_guarded(call, [&]() -> CommandResult {
      std::tuple<std::optional<typename decltype(std::declval<Params>().decode(call))::value_type>...> values;
      if (auto failed = detail::decode_all(call, params, values)) return *failed;
      return std::apply([&](auto&... value) -> CommandResult { return body(std::as_const(call), std::move(*value)...); },
                        values);
    });
  };
  return CommandEntry{std::move(name), runs, std::move(run)};
}

// The commands of an application by name.
class CommandTable {
 public:
  explicit CommandTable(std::vector<CommandEntry> entries);

  // Takes a call whose command is in the table and returns true: a main-thread
  // command is answered before this returns, a task command is moved to the
  // task runtime. Returns false, leaving the call untouched and unanswered,
  // for a name the table does not hold.
  bool dispatch(Invocation& call) const;

  const CommandEntry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, std::shared_ptr<const CommandEntry>, std::less<>> entries_;
};

}  // namespace host
