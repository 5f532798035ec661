#pragma once
// The strategy lists and their run state: selecting a row, starting and
// stopping from the live page or a row's button, the centre's status pushes
// and refusals, the channels that follow a strategy, the live list's row
// menu, deletion, the API key, the account synchronisation and the
// real/simulated badges. The strategy pages route the main window's list
// messages to it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mainframe/page_controllers.h"
#include "zov/uikit/ui_types.h"

struct T_StrategyInfo;

namespace zov::uikit {
class CControlUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;
class IPushChannels;

// What the lists borrow from the other pages.
struct StrategyListsHooks {
  // The log views follow the selected strategy.
  std::function<void(int32_t strategy_id)> switch_log_channel;
  // A detached window of the strategy shows its run state again.
  std::function<void(int32_t strategy_id)> refresh_detach_status;
  // Row menu 5201: the strategy in a detached window (nothing without windows).
  std::function<void(int32_t strategy_id)> open_detach_window;
};

class StrategyListsController final : public quorvel::mainframe::IStrategyListsPage {
 public:
  // `state`: the pages' shared state (the page shown); `channels`: where the
  // strategies' subscriptions go.
  StrategyListsController(quorvel::mainframe::CMainFrame& frame, PageState& state, IPushChannels& channels,
                          StrategyListsHooks hooks);
  ~StrategyListsController() override;

  // ---- the badges
  void StyleRunModeBadge(quorvel::mainframe::CRunModeBadgeUI* badge, int32_t investor_id) override;
  void UpdateRunModeBadge() override;

  // ---- run state
  void StartLiveStrategy() override;
  void StopLiveStrategy() override;
  void MarkStrategyStopped(int32_t strategy_id) override;
  bool MarkStrategyStarted(int32_t strategy_id) override;
  // The row goes back and a message box says why.
  void OnRunRequestRefused(const quorvel::mainframe::RunRequestRefused& refused) override;
  // A row's "btn.strategy.start"/"btn.strategy.stop" button.
  void OnRowRunButton(zov::uikit::CControlUI* button, bool start);
  // The row shows the state at once; the centre is asked on the worker.
  void ApplyRunState(T_StrategyInfo& record, bool running, zov::uikit::CControlUI* fallback_row);
  void RequestRun(int32_t strategy_id, bool start);

  // ---- selection and channels
  void SubscribeStrategyStreams(int32_t strategy_id);
  void UnsubscribeStrategyStreams(int32_t strategy_id);
  void SubscribeStrategyStatus(int32_t strategy_id);
  void SubscribeStrategyBalance(int32_t strategy_id);
  // A row of a strategy list was selected (run type of the list).
  void OnStrategySelected(int run_type, int32_t strategy_id);
  // An agent changed a list: its page is shown and the lists are read again.
  void OnAgentStrategyListsChanged(int run_type);

  // ---- the live list's row menu
  // The live list's context menu for the row under `control`; false when the
  // control is not in "livetrading.strategy" or no strategy is selected.
  bool ShowStrategyRowMenu(zov::uikit::CControlUI* control) override;
  using RowMenuRunner = std::function<zov::uikit::UINT(zov::uikit::HMENU, int, int, zov::uikit::HWND)>;
  // How the menu runs (default: the skin's dark popup menu).
  void SetRowMenuRunner(RowMenuRunner runner);
  // The runner set above (empty: none); other pages' menus run through it too.
  const RowMenuRunner& row_menu_runner() const { return menu_runner_; }
  void CopyStrategyApiKey(int32_t strategy_id);
  void SyncStrategyAccount(int32_t strategy_id);

  // ---- deletion
  bool ConfirmDeleteStrategy();
  // "delete.research", "delete.backtest", …: the page's selected strategy, once confirmed.
  void ConfirmDeleteStrategy(const std::string& button_name) override;
  void DeleteSelectedStrategy(int page_run_type);

 private:
  void RunLiveStrategy(bool start);
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  IPushChannels* channels_;  // never null
  StrategyListsHooks hooks_;
  RowMenuRunner menu_runner_;
};

}  // namespace quorvel::pages
