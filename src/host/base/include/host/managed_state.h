// Application-wide values, registered once and handed to commands by type.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace host {

class ManagedState {
 public:
  // Registers `value` for its type; the first registration of a type wins.
  // Returns whether this one was kept.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value of type T, or null.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace host
