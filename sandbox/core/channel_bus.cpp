/*
 * Passes each published frame to the listeners subscribed at that moment, on the publisher's
 * thread, and keeps the latest 1000 events; one mutex guards both lists.
 */
#include "sandbox/core/channel_bus.h"

namespace sandbox {

int64_t ChannelBus::Subscribe(Listener listener) {
  std::lock_guard lock(mu_);
  int64_t token = next_token_++;
  listeners_[token] = std::move(listener);
  return token;
}

void ChannelBus::Unsubscribe(int64_t token) {
  std::lock_guard lock(mu_);
  listeners_.erase(token);
}

void ChannelBus::Publish(const std::string& channel, const std::string& frame) {
  std::vector<Listener> listeners;
  ChannelEvent event{channel, frame};
  {
    std::lock_guard lock(mu_);
    history_.push_back(event);
    if (history_.size() > 1000) history_.erase(history_.begin());
    // Copied in order of subscription; a listener unsubscribed after this point still gets this
    // event.
    for (auto& [token, listener] : listeners_) listeners.push_back(listener);
  }
  // Outside the lock: a listener may publish in turn.
  for (auto& listener : listeners) listener(event);
}

std::vector<ChannelEvent> ChannelBus::History() const {
  std::lock_guard lock(mu_);
  return history_;
}

}  // namespace sandbox
