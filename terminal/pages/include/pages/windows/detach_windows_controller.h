#pragma once
// The detached live windows and the quick order window: their list, the
// commands a detached window hands back and the quick order window's
// feeding. It owns this state; the strategy pages route the main window's
// window messages to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/page_controllers.h"
#include "net/service_records.h"
#include "pages/lists/live_detach_windows.h"

struct T_StrategyInfo;

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;
class CTradeOrderWindow;
class ITradeOrderServices;
class CLiveTradingDetachWindow;
class LiveDetachWindowList;

// What the windows borrow from the other pages.
struct DetachWindowsHooks {
  // The run state of a strategy's rows and its request to the centre.
  std::function<void(T_StrategyInfo& record, bool running, zov::uikit::CControlUI* fallback_row)>
      apply_run_state;
  std::function<void(int32_t strategy_id, bool start)> request_run;
  // The universe edits of the strategy lists.
  std::function<void(zov::uikit::CControlUI* anchor, int32_t strategy_id)> show_universe_menu;
  std::function<void(int32_t strategy_id)> add_universe_symbol;
  std::function<void(int32_t strategy_id, std::string code)> remove_universe_symbol;
  // The editor's version and workspace actions, by mode.
  std::function<void(int mode)> save_version;
  std::function<void(int mode)> restore_version;
  std::function<void(int mode)> export_workspace;
  std::function<void(int mode)> import_workspace;
  std::function<void(int mode)> open_terminal;
  // The smallest symbol of a universe list's rows (empty when it has none).
  std::function<std::string(const std::string& list_name)> smallest_universe_symbol;
  // The trading pages' name of a symbol.
  std::function<std::string(const std::string& symbol)> symbol_name;
  // The escrow page's cached account snapshot.
  std::function<bool()> snapshot_has_data;
  std::function<std::string()> snapshot_json;
};

class DetachWindowsController final : public quorvel::mainframe::IDetachWindowsPage {
 public:
  // `state`: the pages' shared state (the page shown, the trade investor).
  DetachWindowsController(quorvel::mainframe::CMainFrame& frame, PageState& state, DetachWindowsHooks hooks);
  ~DetachWindowsController() override;

  // ---- the detached live windows
  // The detached live windows (not owned; null: none).
  void SetDetachWindows(ILiveDetachWindows* windows);
  // The windows the pages feed (their own unless a test set others); null: none.
  ILiveDetachWindows* detach_windows() const { return detach_windows_; }
  // The pages' own detached live windows (menu 5201), unless a test set others.
  std::vector<quorvel::mainframe::ILiveTradingDetachWindow*> LiveTradingDetachWindows() override;
  void ForgetLiveTradingDetachWindow(quorvel::mainframe::ILiveTradingDetachWindow* window) override;
  // What a detached window hands back: its commands, for its own strategy.
  void HandleDetachWindowCommand(CLiveTradingDetachWindow* window, const std::string& command);
  void UpdateDetachWindowQuotes() override;
  LiveDetachWindowList* live_detach_windows() const { return detach_list_.get(); }
  void SetDetachWindowStatus(int32_t strategy_id) override;
  void SetDetachWindowLogs(int32_t strategy_id,
                           const std::vector<std::shared_ptr<stStrategyLog>>& logs) override;
  // While a detached window's command runs: the window whose editor is the
  // live editor and which owns the dialogs; null otherwise.
  CLiveTradingDetachWindow* editor_window() const { return editor_window_; }

  // ---- the quick order window (one, kept once made; closing hides it)
  void ToggleQuickOrderWindow() override;
  void OpenTradeOrderWindow() override;
  void OpenTradeOrderWindowWithSide(int side) override;
  // The main window's quick-order clicks: side -1 keeps the window's side.
  void OpenQuickOrderWindow(int side, const std::string& symbol) override;
  void RefreshTradeOrderWindow() override;
  // The window's centre calls (default: the trading centre client).
  void SetTradeOrderServices(std::shared_ptr<ITradeOrderServices> services);
  CTradeOrderWindow* trade_order_window() const { return trade_order_window_.get(); }

 private:
  // Makes the window when there is none; false when it could not be built.
  bool EnsureTradeOrderWindow();
  void FeedTradeOrderWindow();
  // The symbol the ticket trades: on a strategy's page, that strategy's.
  std::string TradeOrderSymbol();

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  DetachWindowsHooks hooks_;
  ILiveDetachWindows* detach_windows_ = nullptr;
  std::shared_ptr<CTradeOrderWindow> trade_order_window_;
  std::shared_ptr<ITradeOrderServices> trade_order_services_;
  CLiveTradingDetachWindow* editor_window_ = nullptr;
  // Last: its windows close before anything they call goes.
  std::unique_ptr<LiveDetachWindowList> detach_list_;
};

}  // namespace quorvel::pages
