/*
 * Holds one handler slot per posted message, indexed from kFirstPostedMessage; Routes has to
 * accept a number before it is used as an index.
 */
#include "mainframe/dispatch/custom_message_router.h"

namespace quorvel::mainframe {

bool CustomMessageRouter::Register(zov::uikit::UINT msg, std::shared_ptr<IPostedMessageHandler> handler) {
  if (!Routes(msg) || !handler) return false;
  auto& slot = handlers_[msg - kFirstPostedMessage];
  // The first handler stays; changing or clearing an occupied slot takes Replace.
  if (slot) return false;
  slot = std::move(handler);
  return true;
}

void CustomMessageRouter::Replace(zov::uikit::UINT msg, std::shared_ptr<IPostedMessageHandler> handler) {
  if (Routes(msg)) handlers_[msg - kFirstPostedMessage] = std::move(handler);
}

IPostedMessageHandler* CustomMessageRouter::Find(zov::uikit::UINT msg) const {
  return Routes(msg) ? handlers_[msg - kFirstPostedMessage].get() : nullptr;
}

zov::uikit::LRESULT CustomMessageRouter::Dispatch(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                                  zov::uikit::LPARAM lparam, bool& handled) {
  if (!Routes(msg)) return 0;
  // Set before the slot is checked, so a routed message without a handler still counts as handled.
  handled = true;
  IPostedMessageHandler* handler = handlers_[msg - kFirstPostedMessage].get();
  if (handler == nullptr) return 0;  // the queue frees a record nobody took
  handler->Handle(msg, wparam, lparam);
  return 0;
}

}  // namespace quorvel::mainframe
