// Detached threads started through pthreads, so that a failure is an error
// number rather than an exception.
#include "thread_start.h"

#include <pthread.h>

#include <cerrno>
#include <memory>

namespace host::detail {
namespace {

extern "C" void* run_thread_body(void* data) {
  std::unique_ptr<Job> body(static_cast<Job*>(data));
  // Nothing may leave a thread's entry point by exception.
  try {
    (*body)();
  } catch (...) {
  }
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = pthread_attr_init(&attr_) == 0; }
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
  bool ok_ = false;
};

}  // namespace

int start_detached_thread(Job body, std::size_t stack_size) {
  ThreadAttributes attributes;
  if (!attributes.ok()) return ENOMEM;
  if (int rc = pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED); rc != 0) return rc;
  if (stack_size != 0) {
    if (int rc = pthread_attr_setstacksize(attributes.get(), stack_size); rc != 0) return rc;
  }
  auto heap = std::make_unique<Job>(std::move(body));
  pthread_t thread;
  const int rc = pthread_create(&thread, attributes.get(), run_thread_body, heap.get());
  if (rc == 0) (void)heap.release();  // the thread owns it now
  return rc;
}

}  // namespace host::detail
