#pragma once
// The open detached live windows, in the order they were opened: the main
// window's feeds reach them here, and a closed one is let go only after its
// last message.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages/lists/live_detach_windows.h"
#include "pages/windows/live_detach_window.h"

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

class LiveDetachWindowList final : public ILiveDetachWindows {
 public:
  using CommandHandler = CLiveTradingDetachWindow::TextCallback;
  LiveDetachWindowList(quorvel::mainframe::CMainFrame& frame, CommandHandler command);
  // Closes every window still open, without their closed callbacks.
  ~LiveDetachWindowList() override;

  void AppendLogLine(int32_t strategy_id, const std::string& text) override;
  void SetLogLines(int32_t strategy_id, const std::vector<std::shared_ptr<stStrategyLog>>& entries) override;
  void RefreshRunStatus(int32_t strategy_id) override;
  void OpenLiveDetachWindow(int32_t strategy_id) override;
  void ApplyPlChartTheme() override;

  // The open windows (live handles only).
  std::vector<CLiveTradingDetachWindow*> Windows() const;
  // A window being destroyed leaves the list; its object goes once it has
  // handled its last message.
  void Forget(const quorvel::mainframe::ILiveTradingDetachWindow* window);
  size_t size() const { return windows_.size(); }

 private:
  quorvel::mainframe::CMainFrame& frame_;
  CommandHandler command_;
  std::vector<std::shared_ptr<CLiveTradingDetachWindow>> windows_;
  std::vector<std::shared_ptr<CLiveTradingDetachWindow>> closing_;
};

}  // namespace quorvel::pages
