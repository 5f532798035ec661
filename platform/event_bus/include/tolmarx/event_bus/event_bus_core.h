#pragma once
// The platform-neutral part of every event bus: subscriber lists per record
// type (copy-on-write, newest first among equal priorities), ids, the alive
// flag, and delivery of one queued event. An implementation only decides how
// a DeliveryRecord reaches its GUI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tolmarx::event_bus {

struct CallbackEntry {
  int64_t id = 0;
  int32_t priority = 0;
  std::function<void(std::shared_ptr<void>)> handler;
};

using CallbackList = std::vector<CallbackEntry>;

// Shared by the bus, every unsubscriber and every queued delivery, so it
// outlives the bus; `alive` turns false when the bus is destroyed.
struct SharedState {
  std::atomic<bool> alive{true};
  std::atomic<int64_t> next_id{0};
  mutable std::shared_mutex lock;  // shared: publish; exclusive: (un)subscribe, clear
  // A stored list is never changed, only replaced.
  std::unordered_map<std::type_index, std::shared_ptr<const CallbackList>> topics;
};

// One queued event: the subscribers as they were at publish time.
struct DeliveryRecord {
  std::shared_ptr<const CallbackList> snapshot;
  std::shared_ptr<void> payload;
  std::shared_ptr<SharedState> state;

  // Calls every handler of the snapshot in order while the bus lives. A
  // handler that throws is logged and the others still run.
  void Deliver() const;
};

class EventBusCore {
 public:
  EventBusCore();
  ~EventBusCore();
  EventBusCore(const EventBusCore&) = delete;
  EventBusCore& operator=(const EventBusCore&) = delete;

  // Higher priorities first; among equals the newest subscriber first.
  std::function<void()> SubscribeWithPriority(std::type_index type,
                                              std::function<void(std::shared_ptr<void>)> handler,
                                              int32_t priority);
  // The record to queue for one publish, or null when the bus is dead or the
  // type has no subscriber (the payload is then released).
  std::unique_ptr<DeliveryRecord> MakeDelivery(std::type_index type, std::shared_ptr<void> payload) const;
  // Marks the bus dead and drops every list; queued records then call nobody.
  void Shutdown();

  bool Alive() const { return state_->alive.load(); }
  // Subscribers of `type` now (tests and diagnostics).
  std::size_t SubscriberCount(std::type_index type) const;
  std::size_t TopicCount() const;

 private:
  static void Unsubscribe(const std::shared_ptr<SharedState>& state, std::type_index type, int64_t id);

  std::shared_ptr<SharedState> state_;
};

}  // namespace tolmarx::event_bus
