#pragma once
// Notifications of the control tree by type and control name. One entry per
// (type, name); the pages and later blocks register their own.

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "zov/uikit/ui_events.h"

namespace quorvel::mainframe {

class NotifyRouter {
 public:
  using Handler = std::function<void(zov::uikit::TNotifyUI&)>;

  // False when the (type, name) pair already has a handler.
  bool Register(const std::string& type, const std::string& control_name, Handler handler);
  // A handler for every notification of a type whose name has no entry.
  void SetFallback(const std::string& type, Handler handler);
  // True when a handler ran.
  bool Dispatch(zov::uikit::TNotifyUI& msg);
  // The handler registered for exactly (type, name); null when none.
  const Handler* Find(const std::string& type, const std::string& control_name) const;

 private:
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::map<std::string, Handler> fallbacks_;
};

}  // namespace quorvel::mainframe
