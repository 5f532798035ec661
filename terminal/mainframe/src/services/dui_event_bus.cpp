#include "mainframe/services/dui_event_bus.h"

#include "zov/uikit/message_loop.h"

namespace tolmarx::event_bus {

DuiEventBus::DuiEventBus(zov::uikit::HWND window) : window_(window) {}

DuiEventBus::~DuiEventBus() {
  core_.Shutdown();
}

void DuiEventBus::Publish(std::type_index type, std::shared_ptr<void> payload) {
  std::unique_ptr<DeliveryRecord> record = core_.MakeDelivery(type, std::move(payload));
  if (!record) return;  // dead bus or nobody listening: nothing is posted
  // A failed post frees the record at once; the event is dropped.
  zov::uikit::PostMessage(window_, kMsgEventBusDelivery, 0, std::move(record));
}

std::function<void()> DuiEventBus::Subscribe(std::type_index type, Handler handler) {
  return SubscribeWithPriority(type, std::move(handler), 0);
}

std::function<void()> DuiEventBus::SubscribeWithPriority(std::type_index type, Handler handler,
                                                         int32_t priority) {
  return core_.SubscribeWithPriority(type, std::move(handler), priority);
}

zov::uikit::LRESULT DuiEventBus::Deliver(zov::uikit::LPARAM lparam) {
  if (lparam == 0) return 0;
  std::unique_ptr<DeliveryRecord> record = zov::uikit::TakePostedPayload<DeliveryRecord>(lparam);
  if (record) record->Deliver();  // calls nobody once the bus is dead
  return 0;
}

}  // namespace tolmarx::event_bus
