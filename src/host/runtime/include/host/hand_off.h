// Handing work to another thread and waiting for its outcome: the Result a
// piece of work answers as, the slot the outcome arrives in, and the job that
// fills it exactly once, whether the work returns, throws or is dropped.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/job.h"
#include "host/result.h"

namespace host::detail {

// Work returning nothing answers Status, work returning T answers Result<T>,
// and work that returns a Result<T> or a Status already answers it unchanged.
template <class R>
struct Flatten {
  using type = Result<R>;
};
template <>
struct Flatten<void> {
  using type = Status;
};
template <class T>
struct Flatten<Result<T>> {
  using type = Result<T>;
};

template <class F>
using Outcome = typename Flatten<std::remove_cvref_t<std::invoke_result_t<F&>>>::type;

// Runs `work` here; what it throws becomes an error of kind Worker.
template <class F>
Outcome<F> call_caught(F& work) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      work();
      return success();
    } else {
      return Outcome<F>(work());
    }
  } catch (const std::exception& e) {
    return Error{std::string("the work failed: ") + e.what(), ErrorKind::Worker};
  } catch (...) {
    return Error{"the work failed", ErrorKind::Worker};
  }
}

// Where the outcome of handed-off work arrives; the first one counts.
template <class T>
class Slot {
 public:
  void fill(T outcome) {
    {
      std::lock_guard lock(mutex_);
      if (outcome_) return;
      outcome_.emplace(std::move(outcome));
    }
    filled_.notify_all();
  }

  T take() {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return outcome_.has_value(); });
    return std::move(*outcome_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<T> outcome_;
};

// The job that carries `work` to the other thread. Destroyed unrun (its
// queue dropped it), it answers `dropped`.
template <class F>
class HandOff {
 public:
  using Answer = Outcome<F>;

  HandOff(F work, std::shared_ptr<Slot<Answer>> slot, Error dropped)
      : work_(std::move(work)), slot_(std::move(slot)), dropped_(std::move(dropped)) {}
  HandOff(HandOff&&) = default;
  HandOff& operator=(HandOff&&) = delete;
  HandOff(const HandOff&) = delete;
  ~HandOff() {
    if (slot_) slot_->fill(std::move(dropped_));
  }

  void operator()() {
    auto slot = std::move(slot_);
    slot->fill(call_caught(work_));
  }

 private:
  F work_;
  std::shared_ptr<Slot<Answer>> slot_;  // null once answered or moved from
  Error dropped_;
};

// Hands `work` over through `submit` (which answers whether it took the
// job) and waits for the outcome.
template <class F, class Submit>
Outcome<F> hand_off_and_wait(F work, Submit submit, Error dropped) {
  auto slot = std::make_shared<Slot<Outcome<F>>>();
  const Status accepted = submit(Job(HandOff<F>(std::move(work), slot, std::move(dropped))));
  if (!accepted) return accepted.error();
  return slot->take();
}

}  // namespace host::detail
