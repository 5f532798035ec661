#pragma once
// Handle of one event-bus registration. Destroying it unsubscribes; the
// unsubscriber runs at most once even when copies of the shared state die on
// several threads at once.

#include <atomic>
#include <functional>
#include <memory>

namespace tolmarx::event_bus {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> unsubscriber);
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  // Unsubscribes now; later calls and the destructor do nothing.
  void Reset();
  // True while this handle still holds an unsubscriber that has not run.
  bool Active() const;

 private:
  using Unsubscriber = std::function<void()>;
  std::shared_ptr<std::atomic<Unsubscriber*>> state_;
};

}  // namespace tolmarx::event_bus
