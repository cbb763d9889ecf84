/*
 * Delivers the first answer to a call and ignores later ones. Copies of a Responder share one flag
 * and channel, and without a channel answers are dropped.
 */
#include <atomic>

#include "host/invocation.h"

namespace host {

struct Responder::Shared {
  explicit Shared(std::shared_ptr<Channel> c) : channel(std::move(c)) {}
  std::shared_ptr<Channel> channel;
  std::atomic<bool> answered{false};
};

Responder::Responder(std::shared_ptr<Channel> channel)
    : shared_(channel ? std::make_shared<Shared>(std::move(channel)) : nullptr) {}

bool Responder::answered() const { return shared_ && shared_->answered.load(); }

Responder::Channel* Responder::claim() const {
  // The atomic exchange lets exactly one of several racing threads see false and win.
  if (!shared_ || shared_->answered.exchange(true)) return nullptr;
  return shared_->channel.get();
}

void Responder::resolve(Json value) const {
  if (Channel* channel = claim()) channel->resolve(std::move(value));
}

void Responder::reject(std::string error) const {
  if (Channel* channel = claim()) channel->reject(std::move(error));
}

}  // namespace host
