#pragma once
// The strategy logs: which page view a strategy's log lines go to, the
// history into a view, the channels that follow the selected strategy's
// log, the toolbar buttons above each view, the UI tick's flush and the log
// file. It owns this state; the strategy pages route the main window's log
// messages to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/page_controllers.h"
#include "zov/os/url_opener.h"

namespace zov::uikit {
class CControlUI;
struct TNotifyUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;

// A strategy engine's log line in the catalogue's language: the engines
// write their progress lines in Chinese; a line that matches one of their
// patterns ("回测开始: {} {} ~ {}") shows the pattern's translation with
// the line's own values, any other line as it came.
std::string ShownEngineLogText(std::string_view text);

// What the logs borrow from the other pages.
struct StrategyLogPageHooks {
  // The strategy's log, order and position channels (the strategy lists').
  std::function<void(int32_t strategy_id)> subscribe_streams;
  std::function<void(int32_t strategy_id)> unsubscribe_streams;
  // A log line for the strategy's detached windows, when there are any.
  std::function<void(int32_t strategy_id, const std::string& text)> append_detach_log;
  // The investor whose log the escrow page follows; 0 none.
  std::function<int32_t()> escrow_log_investor;
};

class StrategyLogPageController final : public quorvel::mainframe::IStrategyLogPage {
 public:
  // `state`: the pages' shared state (the page shown picks the current view).
  StrategyLogPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                            StrategyLogPageHooks hooks);
  ~StrategyLogPageController() override;

  // ---- routing
  // The strategy's view is cleared, its channels follow it and its stored lines load.
  void SwitchStrategyLogChannel(int32_t strategy_id) override;
  void AppendStrategyLog(int32_t strategy_id, const std::vector<stStrategyLog>& entries);
  void AppendLogToView(const std::vector<std::shared_ptr<stStrategyLog>>& entries, std::string_view key);
  std::string CurrentViewKey() const override;
  // The window's posted log results, as the routing above applies them.
  void AppendStrategyLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& record) override;
  void AppendLogToView(const std::string& key,
                       const std::vector<std::shared_ptr<stStrategyLog>>& logs) override;
  void AppendLogToCurrentView(const std::vector<std::shared_ptr<stStrategyLog>>& logs) override;
  std::string StrategyRunTypeKey(int32_t strategy_id) override;
  void ClearLogView(const std::string& key) override;
  void FlushStrategyLogViews() override;
  void OnLogViewScroll(zov::uikit::CControlUI* log_view) override;

  // ---- the toolbars and the log file
  // The clear, wrap, time/level and system-filter buttons above the views.
  void OnLogToolbarClick(zov::uikit::TNotifyUI& msg);
  // "lt.stgylog.view": the strategy's last 1,000 log lines into
  // "logs_{id}.log" of the log folder, opened with the desktop's viewer.
  void ViewStrategyLogFile() override;
  // Where that file goes (default: "logs" beside the program) and how it is
  // opened (default: xdg-open with the path as one argument, detached).
  void SetLogFileOptions(std::string folder, zov::os::LaunchFunction launcher);
  // The news cards open their links with the same launcher.
  const zov::os::LaunchFunction& launcher() const { return launcher_; }

 private:
  void ClearSelectedStrategyLogs(int32_t strategy_id);

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  StrategyLogPageHooks hooks_;
  std::string log_folder_;
  zov::os::LaunchFunction launcher_;
  // The strategy whose log, order and position channels are held.
  int32_t log_channel_strategy_id_ = 0;
};

}  // namespace quorvel::pages
