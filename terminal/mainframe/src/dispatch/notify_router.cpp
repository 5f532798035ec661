/*
 * Delivers a notification to the handler for its exact type and control name, or else to the
 * fallback for its type.
 */
#include "mainframe/dispatch/notify_router.h"

#include "zov/uikit/control_ui.h"

namespace quorvel::mainframe {

bool NotifyRouter::Register(const std::string& type, const std::string& control_name, Handler handler) {
  // emplace keeps an existing entry, so a duplicate pair returns false and the first handler
  // stays.
  return handlers_.emplace(std::make_pair(type, control_name), std::move(handler)).second;
}

void NotifyRouter::SetFallback(const std::string& type, Handler handler) {
  fallbacks_[type] = std::move(handler);
}

const NotifyRouter::Handler* NotifyRouter::Find(const std::string& type,
                                                const std::string& control_name) const {
  auto it = handlers_.find({type, control_name});
  return it == handlers_.end() || !it->second ? nullptr : &it->second;
}

bool NotifyRouter::Dispatch(zov::uikit::TNotifyUI& msg) {
  // A notification without a sender is looked up under the empty name before the fallback is
  // tried.
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (auto it = handlers_.find({msg.sType, name}); it != handlers_.end()) {
    it->second(msg);
    return true;
  }
  if (auto it = fallbacks_.find(msg.sType); it != fallbacks_.end() && it->second) {
    it->second(msg);
    return true;
  }
  return false;
}

}  // namespace quorvel::mainframe
