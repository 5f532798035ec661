/*
 * Carries published payloads to the GUI thread through the window's event queue. Publish has the
 * core make a delivery record and queues it inside a BusEvent; OnBusEvent, bound to the window,
 * later takes the record out and delivers it. Binding and unbinding both use the raw window
 * pointer, so the window must outlive the bus.
 */
#include "tolmarx/event_bus/wx_event_bus.h"

#include <wx/event.h>

namespace tolmarx::event_bus {

namespace {

wxDEFINE_EVENT(kBusDeliveryEvent, wxCommandEvent);

// The queued event owns its record, so an event that is never processed
// (window destroyed with events pending) frees it instead of leaking it.
class BusEvent final : public wxCommandEvent {
 public:
  explicit BusEvent(std::shared_ptr<DeliveryRecord> record)
      : wxCommandEvent(kBusDeliveryEvent, 0), record_(std::move(record)) {}
  // A clone shares the same record through the shared_ptr; TakeRecord empties only the event it is
  // called on.
  wxEvent* Clone() const override { return new BusEvent(*this); }
  std::shared_ptr<DeliveryRecord> TakeRecord() { return std::move(record_); }

 private:
  std::shared_ptr<DeliveryRecord> record_;
};

}  // namespace

wxEventBus::wxEventBus(wxEvtHandler* window) : window_(window) {
  if (window_) window_->Bind(kBusDeliveryEvent, &wxEventBus::OnBusEvent, this);
}

wxEventBus::~wxEventBus() {
  core_.Shutdown();
  if (window_) window_->Unbind(kBusDeliveryEvent, &wxEventBus::OnBusEvent, this);
}

void wxEventBus::Publish(std::type_index type, std::shared_ptr<void> payload) {
  if (!window_) return;
  auto record = core_.MakeDelivery(type, std::move(payload));
  // Without a record there is nothing to deliver, so no event is queued.
  if (!record) return;
  // The queue takes ownership of the raw event, so it must not be deleted or used here afterwards.
  wxQueueEvent(window_, new BusEvent(std::shared_ptr<DeliveryRecord>(std::move(record))));
}

std::function<void()> wxEventBus::Subscribe(std::type_index type, Handler handler) {
  return SubscribeWithPriority(type, std::move(handler), 0);
}

std::function<void()> wxEventBus::SubscribeWithPriority(std::type_index type, Handler handler,
                                                        int32_t priority) {
  return core_.SubscribeWithPriority(type, std::move(handler), priority);
}

void wxEventBus::OnBusEvent(wxCommandEvent& event) {
  auto* bus_event = dynamic_cast<BusEvent*>(&event);
  if (!bus_event) return;
  // The local pointer keeps the record alive until Deliver returns; an event whose record was
  // already taken does nothing.
  if (auto record = bus_event->TakeRecord()) record->Deliver();
}

}  // namespace tolmarx::event_bus
