// A unit of work for a thread of the runtime: any callable taking nothing,
// kept by value and moved, never copied, so it may own what it captures.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace host {

class Job {
 public:
  Job() = default;

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Job> &&
                                              std::is_invocable_v<std::decay_t<F>&>>>
  Job(F&& work) : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(work))) {}

  Job(Job&&) noexcept = default;
  Job& operator=(Job&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }

  // Runs the work; what it throws passes to the caller.
  void operator()() { impl_->call(); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Model final : Concept {
    template <class G>
    explicit Model(G&& g) : work(std::forward<G>(g)) {}
    void call() override { work(); }
    F work;
  };

  std::unique_ptr<Concept> impl_;
};

}  // namespace host
