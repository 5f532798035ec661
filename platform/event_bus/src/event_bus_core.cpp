/*
 * Keeps subscriber lists that are replaced and never edited. Subscribing and unsubscribing build a
 * changed copy under the exclusive lock; MakeDelivery takes just the current list's pointer under
 * the shared lock. Deliver then walks that list with no lock held, so a handler may itself
 * subscribe, unsubscribe or publish, and such changes reach later records only.
 */
#include "tolmarx/event_bus/event_bus_core.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace tolmarx::event_bus {

// The snapshot owns its handlers, so one unsubscribed after the publish is still called for this
// record.
void DeliveryRecord::Deliver() const {
  if (!snapshot || !state || !state->alive.load()) return;
  for (const CallbackEntry& entry : *snapshot) {
    // A failing handler must not take down the GUI loop or starve the others.
    try {
      entry.handler(payload);
    } catch (const std::exception& e) {
      spdlog::error("[事件总线] 处理函数异常 id={}: {}", entry.id, e.what());
    } catch (...) {
      spdlog::error("[事件总线] 处理函数异常 id={}: 未知异常", entry.id);
    }
  }
}

EventBusCore::EventBusCore() : state_(std::make_shared<SharedState>()) {}

EventBusCore::~EventBusCore() {
  Shutdown();
}

std::function<void()> EventBusCore::SubscribeWithPriority(std::type_index type,
                                                          std::function<void(std::shared_ptr<void>)> handler,
                                                          int32_t priority) {
  const int64_t id = state_->next_id.fetch_add(1);
  {
    std::unique_lock lock(state_->lock);
    auto& slot = state_->topics[type];
    auto next = slot ? std::make_shared<CallbackList>(*slot) : std::make_shared<CallbackList>();
    // First entry whose priority is <= the new one: newer subscribers of the
    // same priority go in front of older ones.
    auto at = std::partition_point(next->begin(), next->end(),
                                   [priority](const CallbackEntry& e) { return e.priority > priority; });
    // The search needs the list sorted by descending priority, and inserting here keeps it so: a
    // new 3 put into 5, 3, 3, 1 lands at index 1.
    next->insert(at, CallbackEntry{id, priority, std::move(handler)});
    slot = std::move(next);
  }
  // Captures the shared state and not `this`, so the returned function can be called after the bus
  // is gone.
  return [state = state_, type, id] {
    if (state->alive.load()) Unsubscribe(state, type, id);
  };
}

void EventBusCore::Unsubscribe(const std::shared_ptr<SharedState>& state, std::type_index type, int64_t id) {
  std::unique_lock lock(state->lock);
  auto it = state->topics.find(type);
  if (it == state->topics.end() || !it->second) return;
  auto next = std::make_shared<CallbackList>();
  next->reserve(it->second->size());
  for (const CallbackEntry& entry : *it->second) {
    if (entry.id != id) next->push_back(entry);
  }
  // Dropping the emptied entry keeps TopicCount to types that have subscribers.
  if (next->empty()) {
    state->topics.erase(it);
  } else {
    it->second = std::move(next);
  }
}

std::unique_ptr<DeliveryRecord> EventBusCore::MakeDelivery(std::type_index type,
                                                           std::shared_ptr<void> payload) const {
  if (!state_->alive.load()) return nullptr;
  std::shared_ptr<const CallbackList> snapshot;
  {
    std::shared_lock lock(state_->lock);
    auto it = state_->topics.find(type);
    if (it != state_->topics.end()) snapshot = it->second;
  }
  if (!snapshot || snapshot->empty()) return nullptr;
  return std::make_unique<DeliveryRecord>(DeliveryRecord{std::move(snapshot), std::move(payload), state_});
}

void EventBusCore::Shutdown() {
  // The flag must fall before the lists are cleared. Clearing destroys handlers under the lock,
  // and one that owns a subscription may run its unsubscriber there; seeing the bus dead, it
  // returns instead of waiting for the lock this thread holds.
  state_->alive.store(false);
  std::unique_lock lock(state_->lock);
  state_->topics.clear();
}

std::size_t EventBusCore::SubscriberCount(std::type_index type) const {
  std::shared_lock lock(state_->lock);
  auto it = state_->topics.find(type);
  return it == state_->topics.end() || !it->second ? 0 : it->second->size();
}

std::size_t EventBusCore::TopicCount() const {
  std::shared_lock lock(state_->lock);
  return state_->topics.size();
}

}  // namespace tolmarx::event_bus
