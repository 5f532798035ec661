#pragma once
// The event bus: typed records from any thread to handlers that run on one
// GUI thread. The record's type is the topic. Implementations: wxEventBus
// (gateways), QueuedEventBus (delivered by an explicit Pump), the terminal's
// own bus over its window kit.

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "tolmarx/event_bus/subscription.h"

namespace tolmarx::event_bus {

class IEventBus {
 public:
  using Handler = std::function<void(std::shared_ptr<void>)>;

  virtual ~IEventBus() = default;
  // Queues one event; handlers run later on the delivering thread, never
  // inside this call.
  virtual void Publish(std::type_index type, std::shared_ptr<void> payload) = 0;
  // Registers a handler of `type`; the result unsubscribes it.
  virtual std::function<void()> Subscribe(std::type_index type, Handler handler) = 0;

  // Copies the value once; every subscriber of T sees that one copy.
  template <class T>
  void Publish(const T& value) {
    Publish(std::type_index(typeid(T)), std::make_shared<T>(value));
  }

  template <class T>
  Subscription Subscribe(std::function<void(const T&)> handler) {
    auto erased = [handler = std::move(handler)](std::shared_ptr<void> payload) {
      // Every payload of this type was made by the typed Publish above.
      handler(*static_cast<const T*>(payload.get()));
    };
    return Subscription(Subscribe(std::type_index(typeid(T)), std::move(erased)));
  }
};

}  // namespace tolmarx::event_bus
