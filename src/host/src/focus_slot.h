// The shared state of one focus subscription: the window keeps a weak
// reference, the subscription the strong one.
#pragma once

#include <atomic>
#include <functional>

namespace host::detail {

struct FocusSlot {
  explicit FocusSlot(std::function<void()> on_focus) : callback(std::move(on_focus)) {}
  std::atomic<bool> active{true};
  const std::function<void()> callback;  // called on the main thread only
};

}  // namespace host::detail
