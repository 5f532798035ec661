#pragma once
// An event bus delivered by whoever calls Pump: for programs and tests
// without a window toolkit. Pump runs handlers on the calling thread in
// publish order.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "tolmarx/event_bus/event_bus_core.h"
#include "tolmarx/event_bus/i_event_bus.h"

namespace tolmarx::event_bus {

class QueuedEventBus final : public IEventBus {
 public:
  QueuedEventBus() = default;
  ~QueuedEventBus() override;

  using IEventBus::Publish;
  using IEventBus::Subscribe;
  void Publish(std::type_index type, std::shared_ptr<void> payload) override;
  std::function<void()> Subscribe(std::type_index type, Handler handler) override;
  std::function<void()> SubscribeWithPriority(std::type_index type, Handler handler, int32_t priority);

  // Delivers every event queued so far; returns how many.
  std::size_t Pump();
  std::size_t Pending() const;
  const EventBusCore& core() const { return core_; }

 private:
  EventBusCore core_;
  mutable std::mutex queue_mutex_;
  std::deque<std::unique_ptr<DeliveryRecord>> queue_;
};

}  // namespace tolmarx::event_bus
