/*
 * Holds an unsubscribe action behind a shared atomic pointer. Reset, move assignment and the
 * destructor all take it out through the same exchange, so it runs at most once.
 */
#include "tolmarx/event_bus/subscription.h"

namespace tolmarx::event_bus {

Subscription::Subscription(std::function<void()> unsubscriber)
    : state_(std::make_shared<std::atomic<Unsubscriber*>>(new Unsubscriber(std::move(unsubscriber)))) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    // The move leaves other with a null state_, so its own Reset returns at once.
    state_ = std::move(other.state_);
  }
  return *this;
}

Subscription::~Subscription() {
  Reset();
}

void Subscription::Reset() {
  if (!state_) return;
  // The exchange makes the unsubscriber run once whoever gets here first.
  std::unique_ptr<Unsubscriber> action(state_->exchange(nullptr));
  if (action && *action) (*action)();
  state_.reset();
}

bool Subscription::Active() const {
  return state_ && state_->load() != nullptr;
}

}  // namespace tolmarx::event_bus
