#pragma once
// The detached live windows of the main window, as the strategy pages feed
// them: their log lines and their run state. The detached-window part of the
// pages fills this; until then the pages hold none.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/service_records.h"

namespace quorvel::pages {

class ILiveDetachWindows {
 public:
  virtual ~ILiveDetachWindows() = default;
  // Every open window of the strategy gets the text (lines joined with "\n").
  virtual void AppendLogLine(int32_t /*strategy_id*/, const std::string& /*text*/) {}
  // A loaded history for the windows of the strategy.
  virtual void SetLogLines(int32_t /*strategy_id*/,
                           const std::vector<std::shared_ptr<stStrategyLog>>& /*entries*/) {}
  // The strategy's run state changed.
  virtual void RefreshRunStatus(int32_t /*strategy_id*/) {}
  // Menu item 5201: opens a window for the strategy.
  virtual void OpenLiveDetachWindow(int32_t /*strategy_id*/) {}
  // The skin changed: every window restyles its profit-and-loss panel.
  virtual void ApplyPlChartTheme() {}
};

}  // namespace quorvel::pages
