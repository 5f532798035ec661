/*
 * Connects posted window messages to the handlers that put their results on the pages, and holds
 * the lookups those handlers share. The constructor sets up the clock, the backtest state, the
 * session data and the worker posts as callables. Register then gives the router a lambda for each
 * message; these capture this, so the object must outlive the router's use of them. State is read
 * from the frame when a message arrives, not at construction. The orders set by SetCurrentOrders
 * are the base into which later order pushes are merged.
 */
#include "mainframe/results/posted_results.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

#include "mainframe/dispatch/custom_message_router.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "strategy/kline_cache.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/strategy_context.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

// The side is part of the key so that a long and a short in one symbol are separate entries: "ABC"
// with 'S' gives "ABC.S".
std::string FormatPositionKey(const std::string& symbol, char side) {
  return fmt::format("{}.{}", symbol, side);
}

// "2024-03-05" gives "20240305", but text with a time, such as "2024-03-05 09:30", has twelve
// digits and gives an empty string. Only the number of digits is tested, not whether they form a
// real date.
std::string ExtractEightDigitDate(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits.size() == 8 ? digits : std::string();
}

// The separators keep neighbouring fields from running together. Keys match only if both sides
// format every field alike, dates included.
std::string BuildBacktestBarKey(const std::string& market_id, const std::string& symbol,
                                const std::string& ktype, const std::string& start, const std::string& end) {
  return fmt::format("{}|{}|{}|{}|{}", market_id, symbol, ktype, start, end);
}

PostedResults::PostedResults(CMainFrame& frame)
    : frame_(frame),
      data_center_(MakeDataCenterResults()),
      backtest_running_([] { return quorvel::strategy::LocalBacktestManager::Instance().IsRunning(); }),
      now_seconds_([] { return static_cast<int64_t>(std::time(nullptr)); }),
      session_info_([](const std::string& symbol, const std::string& ktype, int32_t& duration,
                       std::map<int32_t, int32_t>& sessions) {
        // Without a cache both output arguments keep what the caller put in them, so the caller
        // must initialise them.
        if (auto* cache = quorvel::strategy::StrategyContext::Instance().Cache()) {
          cache->GetSessionBarMap(symbol, ktype, duration, sessions);
        }
      }) {
  // The worker queue appears with InitWindow; each post looks it up then.
  posts_.load_strategy_data = [&frame](int32_t id) {
    // With no worker yet the request is dropped, not queued for later. The lambda holds a
    // reference to the frame, which therefore has to outlive it.
    if (frame.state().worker) frame.state().worker->PostLoadStrategyData(id);
  };
  posts_.load_strategy_logs = [&frame](int32_t id) {
    if (frame.state().worker) frame.state().worker->PostLoadStrategyLogs(id);
  };
  posts_.strategy_list_refresh = [&frame](int32_t user_id) {
    if (frame.state().worker) frame.state().worker->PostStrategyListRefresh(user_id);
  };
}

// Defaulted in the source file, so the header can do with incomplete types for unique_ptr members
// such as data_center_.
PostedResults::~PostedResults() = default;

// Destroys the data centre held until now. OverviewFromBalance copes with a null one.
void PostedResults::SetDataCenter(std::unique_ptr<IResultDataCenter> data_center) {
  data_center_ = std::move(data_center);
}

void PostedResults::SetWorkspace(std::unique_ptr<strategy::IStrategyWorkspace> workspace) {
  frame_.state().workspace = std::move(workspace);
}

// The map and the list describe the same orders and are cleared together; otherwise OnOrder could
// find an order in one that is gone from the other.
void PostedResults::ResetCurrentOrders() {
  orders_by_id_.clear();
  today_orders_.clear();
}

// Null entries are skipped. No date is checked, so the caller decides what counts as today's
// orders. If an id occurs twice, the map keeps the last order and the list keeps both.
void PostedResults::SetCurrentOrders(std::vector<Py_StrategyOrderPtr> orders) {
  today_orders_.clear();
  orders_by_id_.clear();
  for (Py_StrategyOrderPtr& order : orders) {
    if (!order) continue;
    // The map entry has to come before the move below, which leaves order null.
    orders_by_id_[order->orderid] = order;
    today_orders_.push_back(std::move(order));
  }
}

void PostedResults::Register(CustomMessageRouter& router) {
  auto add = [&router](UINT msg, auto fn) { router.Register(msg, MakeMessageHandler(std::move(fn))); };
  add(kMsgOrder, [this](UINT, WPARAM, LPARAM l) { return OnOrder(l); });
  add(kMsgHoldRow, [this](UINT, WPARAM, LPARAM l) { return OnHoldRow(l); });
  add(kMsgOpenClosePair, [this](UINT, WPARAM, LPARAM l) { return OnOpenClosePair(l); });
  add(kMsgPortfolioSummary, [this](UINT, WPARAM, LPARAM l) { return OnPortfolioSummary(l); });
  add(kMsgKLineReply, [this](UINT, WPARAM, LPARAM l) { return OnKLineReply(l); });
  // Strategy and investor logs share one handler, and the flag given here is what separates them.
  add(kMsgStrategyLog, [this](UINT, WPARAM, LPARAM l) { return OnStrategyLog(l, false); });
  add(kMsgStrategyStatus, [this](UINT, WPARAM, LPARAM l) { return OnStrategyStatus(l); });
  add(kMsgInvestorLog, [this](UINT, WPARAM, LPARAM l) { return OnStrategyLog(l, true); });
  add(kMsgStrategyLogsLoaded, [this](UINT, WPARAM, LPARAM l) { return OnLogsLoaded(l, false); });
  add(kMsgInvestorLogsLoaded, [this](UINT, WPARAM, LPARAM l) { return OnLogsLoaded(l, true); });
  add(kMsgStrategyLogsDeleted, [this](UINT, WPARAM, LPARAM l) { return OnLogsDeleted(l); });
  add(kMsgStrategyListRefreshed, [this](UINT, WPARAM, LPARAM l) { return OnStrategyListRefreshed(l); });
  add(kMsgZndpStocksLoaded, [this](UINT, WPARAM, LPARAM l) { return OnZndpStocks(l); });
  add(kMsgStrategyDataLoaded, [this](UINT, WPARAM, LPARAM l) { return OnStrategyDataLoaded(l); });
  add(kMsgPositionPush, [this](UINT, WPARAM, LPARAM l) { return OnPositionPush(l); });
  add(kMsgAccountSnapshot, [this](UINT, WPARAM, LPARAM l) { return OnAccountSnapshot(l); });
  add(kMsgInvestorStatus, [this](UINT, WPARAM, LPARAM l) { return OnInvestorStatus(l); });
  add(kMsgStockFinanceLoaded, [this](UINT, WPARAM, LPARAM l) { return OnStockFinance(l); });
  add(kMsgVoiceState, [this](UINT, WPARAM w, LPARAM) { return OnVoiceState(w); });
  add(kMsgWorkspaceExport, [this](UINT, WPARAM, LPARAM l) { return OnWorkspaceExport(l); });
  add(kMsgBalancePush, [this](UINT, WPARAM, LPARAM l) { return OnBalancePush(l); });
  add(kMsgStockXdxrLoaded, [this](UINT, WPARAM, LPARAM l) { return OnStockXdxr(l); });
  add(kMsgAccountSynced, [this](UINT, WPARAM, LPARAM l) { return OnAccountSynced(l); });
  add(kMsgToastRequest, [this](UINT, WPARAM, LPARAM l) { return OnToastRequest(l); });
  // Saves according to the page showing when the message is handled: page 1 saves the backtest
  // code, any other page the live code.
  add(kMsgEditorSave, [this](UINT, WPARAM, LPARAM) -> LRESULT {
    if (frame_.state().current_strategy_page == 1) {
      frame_.state().pages->Editor().SaveBacktestCode();
    } else {
      frame_.state().pages->Editor().SaveLiveCode();
    }
    return 0;
  });
  // The wparam selects the action: 0 starts the live strategy, any other value stops it.
  add(kMsgEditorStartStop, [this](UINT, WPARAM w, LPARAM) -> LRESULT {
    if (w == 0) {
      frame_.state().pages->StrategyLists().StartLiveStrategy();
    } else {
      frame_.state().pages->StrategyLists().StopLiveStrategy();
    }
    return 0;
  });
  add(kMsgBacktestFinished, [this](UINT, WPARAM, LPARAM l) { return OnBacktestFinished(l); });
  add(kMsgBacktestChart, [this](UINT, WPARAM, LPARAM l) { return OnBacktestChart(l); });
  add(kMsgBacktestBars, [this](UINT, WPARAM, LPARAM l) { return OnBacktestBars(l); });
  add(kMsgNewsLoaded, [this](UINT, WPARAM, LPARAM l) { return OnNews(l); });
  add(kMsgAgentChat, [this](UINT, WPARAM, LPARAM l) { return OnAgentChat(l); });
  add(kMsgAgentPresence, [this](UINT, WPARAM, LPARAM l) { return OnAgentPresence(l); });
}

// Both numbers are needed, since the strategy page alone does not say which top page is in front.
bool PostedResults::BacktestPageShowing() const {
  const MainFrameState& state = frame_.state();
  return state.current_top_page == 6 && state.current_strategy_page == 1;
}

// An unset callable counts as not running.
bool PostedResults::LocalBacktestRunning() const {
  return backtest_running_ && backtest_running_();
}

// Compares addresses without dereferencing the chart, so a pointer to a chart that is gone can be
// tested too.
bool PostedResults::IsStrategyChart(CKLineCharts* chart) const {
  if (chart == nullptr) return false;
  for (CKLineCharts* known : frame_.state().charts) {
    if (known == chart) return true;
  }
  return false;
}

// Gives null both for an unknown name and for a control that is not a list, so callers have to
// check the result.
CListUI* PostedResults::FindList(const std::string& name) const {
  return dynamic_cast<CListUI*>(frame_.paint_manager().FindControl(name));
}

// Skips null entries and windows whose handle is no longer valid. The returned pointers are
// borrowed, meant for use within the current message and not for keeping.
std::vector<ILiveTradingDetachWindow*> PostedResults::OpenLiveDetachWindows(int32_t strategy_id) const {
  std::vector<ILiveTradingDetachWindow*> open;
  for (ILiveTradingDetachWindow* window : frame_.state().pages->Windows().LiveTradingDetachWindows()) {
    if (window != nullptr && IsWindow(window->GetHWND()) && window->StrategyId() == strategy_id) {
      open.push_back(window);
    }
  }
  return open;
}

}  // namespace quorvel::mainframe
