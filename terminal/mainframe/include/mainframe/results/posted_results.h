#pragma once
// The posted results of the main window: orders, positions and accounts;
// strategy status and the backtest report; logs, lists and notices; K-line,
// pool and news results. One handler per number, registered with the
// window's router; each takes its record and frees it on every path. The
// tables the handlers keep (backtest orders and positions, the current
// strategy's orders, the backtest bar caches) live here.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mainframe/page_controllers.h"
#include "mainframe/results/result_records.h"
#include "mainframe/results/result_services.h"
#include "net/order_records.h"
#include "net/service_records.h"
#include "strategy/strategy_workspace.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
}  // namespace zov::uikit

namespace quorvel::chart {
class CKLineCharts;
}

namespace quorvel::mainframe {

class CMainFrame;
class CustomMessageRouter;
using quorvel::chart::CKLineCharts;

// "{symbol}.{B|S}".
std::string FormatPositionKey(const std::string& symbol, char side);
// The eight ASCII digits of `text` when it has exactly eight, else empty.
std::string ExtractEightDigitDate(const std::string& text);
// "{market}|{symbol}|{ktype}|{start}|{end}".
std::string BuildBacktestBarKey(const std::string& market_id, const std::string& symbol,
                                const std::string& ktype, const std::string& start, const std::string& end);

// The trade day (YYYYMMDD) of a backtest order: its own date text, else its time read on the
// bars' clock (backtest orders are stamped like the bars); empty when it has neither.
std::string BacktestOrderDay(const Py_StrategyOrder& order);
// Orders of a run that traded on `day` (YYYYMMDD); the last day any order traded when `day` is empty.
int CountTradesOnDay(const std::vector<Py_StrategyOrderPtr>& orders, std::string day);
// Orders of a run that traded in the trading day `day` (YYYYMMDD), its night
// session included: from 17:00 of the trading day before (`previous_day`;
// empty: any earlier time) to the end of `day`.
int CountTradesOnTradingDay(const std::vector<Py_StrategyOrderPtr>& orders, const std::string& day,
                            const std::string& previous_day);

struct BacktestResultTables {
  std::vector<Py_StrategyOrderPtr> orders;  // arrival order, one per orderid
  // orderid → index in `orders`; whoever replaces `orders` clears it.
  std::unordered_map<int32_t, size_t> order_index;
  std::map<std::string, std::shared_ptr<T_Position>> positions;
  std::map<int32_t, std::shared_ptr<T_Hold>> closes;
};

struct BacktestChartCaches {
  std::map<CKLineCharts*, int64_t> request_ids;  // chart → newest backtest K-line request
  std::map<std::string, KLineBars> bars;         // BuildBacktestBarKey → bars
  std::string pending_key;
  std::map<std::string, KLineBars> series;  // "{symbol}.{ktype}" of a finished local backtest
  std::string chart_symbol;
  bool tick_view = false;
  bool following_replay = false;
};

class PostedResults {
 public:
  explicit PostedResults(CMainFrame& frame);
  ~PostedResults();
  PostedResults(const PostedResults&) = delete;
  PostedResults& operator=(const PostedResults&) = delete;

  // Registers one handler per number; a number some area registered first
  // keeps its handler.
  void Register(CustomMessageRouter& router);

  // ---- what the handlers call outside the window (tests swap them)
  void SetDataCenter(std::unique_ptr<IResultDataCenter> data_center);
  // Replaces the window's strategy workspace.
  void SetWorkspace(std::unique_ptr<strategy::IStrategyWorkspace> workspace);
  void SetWorkerPosts(ResultWorkerPosts posts) { posts_ = std::move(posts); }
  void SetBacktestRunning(std::function<bool()> running) { backtest_running_ = std::move(running); }
  // The bar duration and intraday session map of a symbol's period; the
  // strategy engine's K-line cache by default.
  using SessionInfo = std::function<void(const std::string& symbol, const std::string& ktype,
                                         int32_t& duration, std::map<int32_t, int32_t>& sessions)>;
  void SetSessionInfo(SessionInfo info) { session_info_ = std::move(info); }
  // Wall seconds for "today" of the order tables.
  void SetNowSeconds(std::function<int64_t()> now) { now_seconds_ = std::move(now); }

  // ---- tables
  BacktestResultTables& backtest() { return backtest_; }
  BacktestChartCaches& backtest_charts() { return charts_; }
  const std::map<int32_t, Py_StrategyOrderPtr>& orders_by_id() const { return orders_by_id_; }
  const std::vector<Py_StrategyOrderPtr>& today_orders() const { return today_orders_; }
  // The pages reset these when the current strategy changes.
  void ResetCurrentOrders();
  // Today's orders of the current strategy as a load gave them (indexed by order id).
  void SetCurrentOrders(std::vector<Py_StrategyOrderPtr> orders);
  // The live page's multi-symbol pager is on.
  void SetMultiSymbolMode(bool on) { multi_symbol_ = on; }
  bool MultiSymbolMode() const { return multi_symbol_; }
  // The data centre the results and the backtest selection read; null when unset.
  IResultDataCenter* data_center() { return data_center_.get(); }

  // ---- operations other code calls
  void UpdateStrategyRowReturn(int32_t strategy_id, double init_cash, double equity);
  void RefillBacktestPositions();
  // Rebuilds the universe list of the page showing `strategy_id`; false when none does.
  bool RebuildUniverse(int32_t strategy_id, bool stock_selection_only = false);

 private:
  // The message centre's user id or login name of the logged-in user.
  bool IsCurrentUser(const std::string& user_id) const;
  // 9.112
  zov::uikit::LRESULT OnOrder(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnHoldRow(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnOpenClosePair(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnPortfolioSummary(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnPositionPush(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnAccountSnapshot(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnInvestorStatus(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnBalancePush(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnAccountSynced(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnBacktestFinished(zov::uikit::LPARAM lparam);
  // 9.113
  zov::uikit::LRESULT OnStrategyStatus(zov::uikit::LPARAM lparam);
  void BuildBacktestReport(int32_t strategy_id);
  // 9.114
  zov::uikit::LRESULT OnStrategyLog(zov::uikit::LPARAM lparam, bool investor);
  zov::uikit::LRESULT OnLogsLoaded(zov::uikit::LPARAM lparam, bool investor);
  zov::uikit::LRESULT OnLogsDeleted(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnStrategyListRefreshed(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnStrategyDataLoaded(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnVoiceState(zov::uikit::WPARAM wparam);
  zov::uikit::LRESULT OnWorkspaceExport(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnToastRequest(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnAgentChat(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnAgentPresence(zov::uikit::LPARAM lparam);
  // 9.115
  zov::uikit::LRESULT OnKLineReply(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnZndpStocks(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnStockFinance(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnStockXdxr(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnBacktestChart(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnBacktestBars(zov::uikit::LPARAM lparam);
  zov::uikit::LRESULT OnNews(zov::uikit::LPARAM lparam);

  bool BacktestPageShowing() const;
  bool LocalBacktestRunning() const;
  bool IsStrategyChart(CKLineCharts* chart) const;
  zov::uikit::CListUI* FindList(const std::string& name) const;
  std::vector<ILiveTradingDetachWindow*> OpenLiveDetachWindows(int32_t strategy_id) const;
  void OverviewFromBalance(int32_t strategy_id, int closed_count);

  CMainFrame& frame_;
  std::unique_ptr<IResultDataCenter> data_center_;
  ResultWorkerPosts posts_;
  std::function<bool()> backtest_running_;
  std::function<int64_t()> now_seconds_;
  SessionInfo session_info_;
  BacktestResultTables backtest_;
  BacktestChartCaches charts_;
  std::map<int32_t, Py_StrategyOrderPtr> orders_by_id_;
  std::vector<Py_StrategyOrderPtr> today_orders_;
  int last_closed_count_ = 0;
  bool multi_symbol_ = false;
};

}  // namespace quorvel::mainframe
