#pragma once
// The terminal's event bus: every publish posts one WM_USER+500 to the
// owning window through the window kit; the window's message handler hands
// the message to Deliver before anything else, so handlers run on the UI
// thread in publish order.

#include <memory>

#include "tolmarx/event_bus/event_bus_core.h"
#include "tolmarx/event_bus/i_event_bus.h"
#include "zov/uikit/ui_types.h"

namespace tolmarx::event_bus {

inline constexpr zov::uikit::UINT kMsgEventBusDelivery = 0x0400 + 500;

class DuiEventBus final : public IEventBus {
 public:
  explicit DuiEventBus(zov::uikit::HWND window);
  // Queued deliveries then call nobody and only free their records.
  ~DuiEventBus() override;
  DuiEventBus(const DuiEventBus&) = delete;
  DuiEventBus& operator=(const DuiEventBus&) = delete;

  using IEventBus::Publish;
  using IEventBus::Subscribe;
  void Publish(std::type_index type, std::shared_ptr<void> payload) override;
  std::function<void()> Subscribe(std::type_index type, Handler handler) override;

  // UI thread, for one WM_USER+500: runs the delivery that came with it (if
  // it is still the queue's current record) and frees it. Always 0.
  static zov::uikit::LRESULT Deliver(zov::uikit::LPARAM lparam);

  const EventBusCore& core() const { return core_; }

 private:
  std::function<void()> SubscribeWithPriority(std::type_index type, Handler handler, int32_t priority);

  EventBusCore core_;
  zov::uikit::HWND window_;
};

}  // namespace tolmarx::event_bus
