#pragma once
// The seam between start-up and the update check.

#include "zov/uikit/ui_types.h"

namespace quorvel::net {
class ISettingsStore;
}  // namespace quorvel::net

namespace quorvel::app {

class IUpdateScheduler {
 public:
  virtual ~IUpdateScheduler() = default;
  // Arms the delayed automatic check for the main window (once per process).
  virtual void ScheduleAutoUpdateCheck(zov::uikit::HWND main_window) = 0;
  // Stops any delayed check and releases the component (shutdown).
  virtual void Cleanup() = 0;
  // Where the pending version (key 25) is kept; null detaches (UI thread).
  virtual void SetSettingsStore(quorvel::net::ISettingsStore* store) = 0;
};

}  // namespace quorvel::app
