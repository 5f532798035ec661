#pragma once
// Routes notifications to handlers by virtual-window name.

#include <string>
#include <utility>
#include <vector>

#include "zov/uikit/ui_events.h"

namespace zov::uikit {

// Routes notifications to handlers by virtual-window name; the kit's windows
// use it through WindowImplBase::Notify.
class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
  bool AddVirtualWnd(std::string name, CNotifyPump* pump);
  bool RemoveVirtualWnd(const std::string& name);
  // Hands the notification to the virtual window it names; false when none.
  bool NotifyPump(TNotifyUI& msg);

 private:
  std::vector<std::pair<std::string, CNotifyPump*>> virtual_wnds_;
};

}  // namespace zov::uikit
