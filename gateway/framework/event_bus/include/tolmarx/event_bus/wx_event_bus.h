#pragma once
// The gateways' event bus: every publish queues one event on the owning
// window (thread-safe wxQueueEvent); handlers run when the GUI thread
// processes it. The bus lives as long as its window and never owns it.

#include <memory>

#include "tolmarx/event_bus/event_bus_core.h"
#include "tolmarx/event_bus/i_event_bus.h"

class wxEvtHandler;
class wxCommandEvent;

namespace tolmarx::event_bus {

class wxEventBus final : public IEventBus {
 public:
  // `window` is normally the main frame; null makes a bus that queues nothing.
  explicit wxEventBus(wxEvtHandler* window);
  ~wxEventBus() override;
  wxEventBus(const wxEventBus&) = delete;
  wxEventBus& operator=(const wxEventBus&) = delete;

  using IEventBus::Publish;
  using IEventBus::Subscribe;
  void Publish(std::type_index type, std::shared_ptr<void> payload) override;
  std::function<void()> Subscribe(std::type_index type, Handler handler) override;

  const EventBusCore& core() const { return core_; }

 private:
  std::function<void()> SubscribeWithPriority(std::type_index type, Handler handler, int32_t priority);
  void OnBusEvent(wxCommandEvent& event);

  EventBusCore core_;
  wxEvtHandler* window_;
};

}  // namespace tolmarx::event_bus
