/*
 * Publishing makes a delivery record and queues it under a mutex; handlers run later, on the
 * thread that calls Pump. Subscriptions belong to core_, so the mutex here guards just queue_.
 */
#include "tolmarx/event_bus/queued_event_bus.h"

namespace tolmarx::event_bus {

QueuedEventBus::~QueuedEventBus() {
  core_.Shutdown();
}

void QueuedEventBus::Publish(std::type_index type, std::shared_ptr<void> payload) {
  auto record = core_.MakeDelivery(type, std::move(payload));
  // A null record means there is nothing to deliver, so it never counts in Pending.
  if (!record) return;
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.push_back(std::move(record));
}

std::function<void()> QueuedEventBus::Subscribe(std::type_index type, Handler handler) {
  return core_.SubscribeWithPriority(type, std::move(handler), 0);
}

std::function<void()> QueuedEventBus::SubscribeWithPriority(std::type_index type, Handler handler,
                                                            int32_t priority) {
  return core_.SubscribeWithPriority(type, std::move(handler), priority);
}

std::size_t QueuedEventBus::Pump() {
  std::deque<std::unique_ptr<DeliveryRecord>> batch;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // The swap empties queue_ in one step; events published by handlers wait for the next Pump
    // instead of prolonging this one.
    batch.swap(queue_);
  }
  // Handlers run without the queue lock, so they may publish again.
  for (const auto& record : batch) record->Deliver();
  return batch.size();
}

std::size_t QueuedEventBus::Pending() const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return queue_.size();
}

}  // namespace tolmarx::event_bus
