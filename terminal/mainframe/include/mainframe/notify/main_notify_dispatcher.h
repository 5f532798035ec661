#pragma once
// The main window's notifications: chart focus, log scroll, the live row
// menu, Enter in the agent input, the backtest chart options, the escrow
// list, and list selection by the sender's name, in that order; then one
// forward to the kit (which sends "click" to the click chain). The strategy
// lists' selection runs here (ids, stage marks, the route by page, the
// backtest report); the other lists go to their areas.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/user_context.h"
#include "zov/uikit/ui_events.h"

namespace quorvel::mainframe {

class CMainFrame;
class NotifyRouter;

// Labels the step in progress for the crash line, logs "[DIAG] {stage}
// strategy_id={id}" and flushes the log at once. `stage` is a literal.
void MarkDiagStage(const char* stage, int32_t strategy_id);

// Today's local date "YYYY-MM-DD" into all four.
void GetTodayDateStrings(std::string& a, std::string& b, std::string& c, std::string& d);

// The role of a strategy list ("research_list", "backtest_list",
// "papertrading_list", "livetrading_list", "stockselection_list") from its
// control name (the role itself or the list the window builds); empty for
// any other name.
std::string StrategyListRole(std::string_view name);

class MainNotifyDispatcher {
 public:
  using Forward = std::function<void(zov::uikit::TNotifyUI&)>;
  // `forward` is the kit's notification handling; `router` holds what the
  // areas registered (kept at their place in the order).
  MainNotifyDispatcher(CMainFrame& frame, NotifyRouter& router, Forward forward);

  void Dispatch(zov::uikit::TNotifyUI& msg);

  // ---- the strategy lists (also the benchmark's entry)
  // `list_name` is the list control's name.
  void SelectStrategyRow(zov::uikit::TNotifyUI& msg, const std::string& list_name);
  void LoadBacktestResult(zov::uikit::TNotifyUI& msg, const T_StrategyInfo& strategy);

 private:
  void FocusChart(zov::uikit::TNotifyUI& msg);
  bool ApplyChartOption(zov::uikit::TNotifyUI& msg);
  // Case 6: true when a row index was found (the notification then stops).
  bool EditEscrowRow(zov::uikit::TNotifyUI& msg);
  // Case 8: true when the sender named a list (the list's handler forwarded).
  bool SelectListRow(zov::uikit::TNotifyUI& msg);
  // An area's own handler of (type, name), when it registered one.
  bool RunRegistered(zov::uikit::TNotifyUI& msg);
  void LoadLiveZndpPool(int32_t live_strategy_id);

  CMainFrame& frame_;
  NotifyRouter& router_;
  Forward forward_;
};

}  // namespace quorvel::mainframe
