#pragma once
// What the main window asks of the strategy pages and the market watch.
// The pages answer through one interface per page or concern, all pure; the
// main window runs with pages that do nothing until the real ones exist.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/kline_bar.h"
#include "mainframe/ticks/quote_snapshot.h"
#include "mainframe/worker/task_records.h"
#include "net/market_info_records.h"
#include "net/market_records.h"
#include "net/service_records.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
class CPaintManagerUI;
}  // namespace zov::uikit

namespace quorvel::net {
struct T_UpdateStrategyLog;
}
namespace quorvel::chart {
class CKLineCharts;
}
namespace quorvel::strategy {
struct T_UpdateKLineDataRsp;
struct PortfolioSummary;
struct BacktestReport;
}  // namespace quorvel::strategy

namespace quorvel::mainframe {

class CRunModeBadgeUI;
using KLineBars = std::vector<formula_engine::KLineBar>;
struct StockXdxrResult;
struct ZndpStocksResult;
struct RunRequestRefused;
struct WorkspaceExportRequest;

// A detached live-trading window as the posted results reach it; the main
// window tests it with IsWindow before each use.
class ILiveTradingDetachWindow {
 public:
  virtual ~ILiveTradingDetachWindow() = default;
  virtual zov::uikit::HWND GetHWND() const = 0;
  virtual int32_t StrategyId() const = 0;
  virtual void FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& /*positions*/) {}
  virtual void TrimLogView(const std::vector<std::shared_ptr<stStrategyLog>>& /*logs*/) {}
  virtual void ApplyStrategyData(const StrategyDataResult& /*data*/) {}
  // The window's K-line chart, or null when it has none.
  virtual quorvel::chart::CKLineCharts* FindKLineChart() const { return nullptr; }
  // The window's controls (its news panel), or null.
  virtual zov::uikit::CPaintManagerUI* PaintManager() { return nullptr; }
};

// Creation, wiring, page switching and the panel switches of the pages.
class IPagesFrame {
 public:
  virtual ~IPagesFrame() = default;
  virtual void InitStrategyPages() = 0;
  // Styling and wiring of the pages, run at the end of every InitWindow.
  virtual void InitPageWiring() = 0;
  // After the main window selected a page (index already stored).
  virtual void OnTopPageSwitched(int page) = 0;
  virtual void OnStrategyPageSwitched(int page) = 0;
  virtual bool LiveClockModeOn() = 0;
  // Reads the clock mode from the settings again (on exactly when key 15 is "1").
  virtual void LoadLiveClockMode() = 0;
  virtual void UpdateTtsState(int state) = 0;
  // (SaveLiveCode, SaveBacktestCode, StartLiveStrategy, StopLiveStrategy above)
  virtual void SwitchPaperPanel() = 0;
  // least form is then skipped)
  virtual bool SwitchTopPage(int page) = 0;
  virtual bool SwitchStrategyPage(int page) = 0;
  virtual bool SwitchZndpMarket(int market) = 0;
  // Space or Ctrl+B on the main window.
  virtual void TogglePositionPanel() = 0;
  // Shows or hides the panel (or folds the section) the switch names.
  virtual void TogglePanel(const std::string& switch_name) = 0;
  // Folds or unfolds the strategy list of page 1 (backtest), 2 (paper) or 3 (live).
  virtual void FoldStrategyList(int strategy_page) = 0;
};

// The strategy lists: run state, starts and stops, the row menu and deletion.
class IStrategyListsPage {
 public:
  virtual ~IStrategyListsPage() = default;
  // Real (investor above 0) or simulated badge of a live-list row.
  virtual void StyleRunModeBadge(CRunModeBadgeUI* badge, int32_t investor_id) = 0;
  virtual void UpdateRunModeBadge() = 0;
  virtual void MarkStrategyStopped(int32_t strategy_id) = 0;
  // A starting strategy's row shows it running; false: the window marks it itself.
  virtual bool MarkStrategyStarted(int32_t strategy_id) = 0;
  // The centre refused a start or stop the pages asked for: the row goes back.
  virtual void OnRunRequestRefused(const RunRequestRefused& refused) = 0;
  virtual void StartLiveStrategy() = 0;
  virtual void StopLiveStrategy() = 0;
  // True when the control under a right click got the strategy row menu.
  virtual bool ShowStrategyRowMenu(zov::uikit::CControlUI* control) = 0;
  // Confirms and deletes the selected strategy of the button's page ("delete.research", …).
  virtual void ConfirmDeleteStrategy(const std::string& button_name) = 0;
};

// The paper and live pages: positions, orders, closes, overview, universes, history tabs and list selections.
class ITradingPages {
 public:
  virtual ~ITradingPages() = default;
  virtual void FillOverviewMetrics() = 0;
  // A failed load of the paper or live page (2, 3) said where one looks and
  // its figures shown as "--"; an empty text takes it away.
  virtual void ShowLoadFailure(int /*page*/, const std::string& /*text*/) {}
  virtual void UpdateHandicapChangeLabels() = 0;
  virtual void FillPositionStats() = 0;
  virtual void FillIndexQuoteBar() = 0;
  virtual void RefreshLiveOpenCloseLinks() = 0;
  // The live page's close positions of today (history false) or of the
  // history query, and whether its history-lines toggle is on.
  virtual std::vector<std::shared_ptr<T_Hold>> LiveClosePositions(bool history) = 0;
  virtual bool LiveHistoryLinesShown() = 0;
  virtual void FillOrderRows(zov::uikit::CListUI* list, const Py_StrategyOrder& order) = 0;
  virtual void RefreshOrdersList() = 0;
  virtual void ReloadStrategyPositions() = 0;
  virtual void RefreshLiveOrderMarkers() = 0;
  virtual void FillClosePositionRows(zov::uikit::CListUI* list, const T_Hold& hold) = 0;
  // Refills the closed positions (record null: reload them); the count shown.
  virtual int FillClosePositionsList(const T_Hold* record) = 0;
  virtual void FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& positions) = 0;
  virtual void FillOpenHoldRows() = 0;
  // The overview of the current strategy from its balance (null: failed call).
  virtual void FillOverviewMetrics(const std::shared_ptr<T_Balance>& balance, int closed_count) = 0;
  virtual std::string LookupSymbolName(const std::string& symbol) = 0;
  virtual std::string NormalizeSymbolCode(const std::string& code, const std::string& exchange) = 0;
  // A caption and value row of a report list; the value label, or null.
  virtual zov::uikit::CControlUI* AddMetricCell(zov::uikit::CListUI* list, const std::string& caption,
                                                const std::string& value, int caption_width,
                                                int value_width) = 0;
  virtual void ApplyStrategyDataToUI(const StrategyDataResult& data) = 0;
  virtual void FillUniverseList(int32_t strategy_id) = 0;
  // The symbols of the current strategy's universe, in list order.
  virtual std::vector<std::string> CollectUniverseSymbols() = 0;
  virtual void UpdateMultiSymbolPager() = 0;
  // Forgets the live (3) or paper (2) page's universe rows: the row vector and both maps.
  virtual void ClearUniverseRowState(int strategy_page) = 0;
  // The synchronous data load of the current strategy after a selection in the list.
  virtual void LoadStrategyDataSync(const std::string& list_name) = 0;
  // A universe or market-watch list's selected row.
  virtual void SelectQuoteRow(const std::string& list_name) = 0;
  // An order, position or closed-trade list's selected row.
  virtual void SelectTradeRow(const std::string& list_name) = 0;
  // Close-all shown and open-lot refresh hidden (summary) or the reverse.
  virtual void ShowPositionListButtons(bool summary) = 0;
  // Filter 0 all, 1 pending, 2 filled, 3 cancelled, 4 other; restyles the page's filter buttons.
  virtual void FilterOrders(int filter) = 0;
  // The selected order id becomes 0.
  virtual void ResetSelectedOrder() = 0;
  // Cancel, cancel-all and the filter bar shown (today) or hidden (history).
  virtual void ShowOrderListButtons(bool today) = 0;
  virtual void QueryHistoryOrders() = 0;
  virtual void ExportHistoryOrders() = 0;
  virtual void ToggleOrderMarkers(bool history) = 0;
  virtual void QueryHistoryCloses() = 0;
  virtual void ToggleOpenCloseLinks(bool history) = 0;
  virtual void ExportHistoryCloses() = 0;
  virtual void OpenNewsLink(const std::string& control_name) = 0;
  // "lt.universe.mode.pool", "lt.universe.add", "bt.universe.import", …
  virtual void EditStockPool(const std::string& name) = 0;
};

// The order tickets of the paper and live pages (paper: the "pt." twin was clicked).
class IOrderEntryPage {
 public:
  virtual ~IOrderEntryPage() = default;
  virtual void FillPaperOrderPrice(const T_TickData& tick, const std::string& price_format,
                                   double last_price) = 0;
  virtual bool SetOrderWindowFromAgent(bool paper, const std::string& symbol, double price, int32_t quantity,
                                       const std::string& side, const std::string& offset) = 0;
  // Action 0 buy to open, 1 sell to open, 2 close.
  virtual void SubmitManualOrder(int action, bool paper) = 0;
  // Type 0 last, 1 best bid/ask, 2 limit, 3 market.
  virtual void SetManualOrderType(int type, bool paper) = 0;
  // Order-book level 0..10 of market orders.
  virtual void SetMarketLevel(int level, bool paper) = 0;
  // Quantity from 1/fraction (1..6) of the available funds.
  virtual void FillQtyFromPositionFraction(int fraction, bool paper) = 0;
  // Quantity (price false) or price steps of delta +1 or -1.
  virtual void StepManualOrder(bool price, int delta, bool paper) = 0;
  // Closes the open lot of that open order id (above 0).
  virtual void CloseOpenLot(int64_t order_id, bool paper) = 0;
  virtual void CancelSelectedOrder() = 0;
  virtual void CloseAllPositions() = 0;
  virtual void CancelAllOrders() = 0;
};

// The backtest page: its runs, report, K-line range and sections.
class IBacktestPage {
 public:
  virtual ~IBacktestPage() = default;
  // True when the page's ranged-bar cache served the chart.
  virtual bool ApplyBacktestBarsToChart(quorvel::chart::CKLineCharts* chart, int period_index,
                                        const std::string& market_id, const std::string& symbol,
                                        const std::string& ktype, const std::string& start_date,
                                        const std::string& end_date) = 0;
  // True while the page's query button asks for its range anew.
  virtual bool BacktestBarsRefreshing() = 0;
  // True when the last local backtest's bars served the chart.
  virtual bool ApplyStrategyBarsToChart(quorvel::chart::CKLineCharts* chart, const std::string& symbol,
                                        const std::string& ktype, int period_index) = 0;
  virtual void RefreshBacktestOrderMarkers() = 0;
  // UI tick: marker refreshes put off while a local run streams its orders.
  virtual void FlushBacktestOrderMarkers() = 0;
  virtual void FillBacktestKLineRange() = 0;
  // "{n}{unit}" of a day or trade count, as the report cells show it.
  virtual std::string FormatDays(int count, const std::string& unit) = 0;
  virtual void FormatCountWithUnit(zov::uikit::CControlUI* label, int count, const std::string& unit) = 0;
  // The backtest profit curve: daily items over the initial cash.
  virtual void SetBacktestPlSeries(const std::vector<DailyPlEntry>& items, double init_cash) = 0;
  // The report of a finished or stored backtest: the three metric columns
  // from the balance (null: initial texts) and the curve, reconciled with
  // the balance's profit. False: the window builds it itself.
  // A centre run finished: a kept local run is no longer the strategy's last.
  virtual void ForgetLocalBacktestReport(int32_t strategy_id) = 0;
  virtual bool FillBacktestReport(int32_t strategy_id, const std::shared_ptr<T_Balance>& balance,
                                  std::vector<DailyPlEntry> days, double init_cash) = 0;
  // A failed load's sentence where the report is, every figure "--"; an empty
  // text takes it away (the next fill brings the figures).
  virtual void ShowLoadFailure(const std::string& /*text*/) {}
  // A local run's day-end summary (its curve grows one day per new trading day).
  virtual void OnBacktestDaySummary(const quorvel::strategy::PortfolioSummary& summary) = 0;
  // A local run ended (+136): its report (null when the engine sent none) fills the columns and closes.
  virtual void OnLocalBacktestFinished(int32_t strategy_id,
                                       const quorvel::strategy::BacktestReport* report) = 0;
  // The start and end date texts of the backtest K-line range; false when unset.
  virtual bool ReadBacktestKLineRange(std::string& start, std::string& end) = 0;
  // Folds or unfolds a backtest section and re-lays the backtest column out.
  virtual void LayoutBacktestPanels(const char* section, const char* body, const char* toggle, bool unfold,
                                    int unfolded_height, int folded_height) = 0;
  // The K-line section laid out again in its current state (a resize).
  virtual void RelayoutBacktestColumn() = 0;
  // The first symbol (ascending) of the backtest universe rows; empty when none.
  virtual std::string FirstBacktestUniverseSymbol() = 0;
  // Picks a date into the field ("bt.start_dt", "bt.end_dt", "bt.kline.start_dt", "bt.kline.end_dt").
  virtual void PickBacktestDate(zov::uikit::CControlUI* field) = 0;
  virtual void ShowReplaySpeedMenu(zov::uikit::CControlUI* sender) = 0;
  virtual void QueryBacktestKLines() = 0;
  // "bt.stop.code": the local run, else the backtest strategy on the centre.
  virtual void StopBacktestCode() = 0;
  // "bt.backtest.code": locally or on the centre, by the page's mode.
  virtual void RunBacktestCode() = 0;
};

// The trade-escrow page: investor list, account snapshot, investor log and order ticket.
class IEscrowPage {
 public:
  virtual ~IEscrowPage() = default;
  virtual void FillTradeEscrowList() = 0;
  virtual std::string TradeEscrowAccountId() = 0;
  virtual void ApplyLiveAccountSnapshot(int source, const std::string& snapshot_json) = 0;
  // `reason`, when the service gave one ("认证失败, …"), is the row's state text
  // in place of "已停止", so a gateway that cannot log in says why.
  virtual void MarkInvestorStopped(int32_t investor_id, const std::string& reason) = 0;
  virtual void AppendInvestorLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& record) = 0;
  // Stored lines of an investor's log (+116); false: the window shows them itself.
  virtual bool AppendStoredInvestorLogs(int32_t investor_id,
                                        const std::vector<std::shared_ptr<stStrategyLog>>& logs) = 0;
  // The selected investor of "list.tradeescrow".
  virtual void SelectEscrowRow() = 0;
  // Opens the edit dialog of the investor.
  virtual void EditTradeInvestor(int32_t investor_id) = 0;
  virtual void OnEscrowPositionClicked(zov::uikit::CControlUI* sender, zov::uikit::WPARAM wparam) = 0;
  virtual void SubmitEscrowOrder(bool sell) = 0;
  // Side 0 buy, 1 sell; the quantity follows.
  virtual void SetEscrowOrderSide(int side) = 0;
  // Takes 1/divisor (1..6) of the funds or of the sellable quantity.
  virtual void SetEscrowOrderDivisor(int divisor) = 0;
  // Quantity in steps of 100 (delta +1 or -1).
  virtual void StepEscrowOrderQuantity(int delta) = 0;
  // Price in steps of 0.01 (delta +1 or -1).
  virtual void StepEscrowOrderPrice(int delta) = 0;
  virtual void CreateTradeInvestor() = 0;
  // The row buttons; the button's parent is the row.
  virtual void StartTradeInvestor(zov::uikit::CControlUI* button) = 0;
  virtual void StopTradeInvestor(zov::uikit::CControlUI* button) = 0;
  virtual void DeleteTradeInvestor(zov::uikit::CControlUI* button) = 0;
};

// The six strategy consoles and their log channels.
class IStrategyLogPage {
 public:
  virtual ~IStrategyLogPage() = default;
  virtual void SwitchStrategyLogChannel(int32_t strategy_id) = 0;
  virtual void AppendStrategyLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& record) = 0;
  virtual std::string StrategyRunTypeKey(int32_t strategy_id) = 0;
  virtual std::string CurrentViewKey() const = 0;
  // Empties the log view "label.stgylog.{key}" when it is a strategy log view.
  virtual void ClearLogView(const std::string& key) = 0;
  virtual void AppendLogToView(const std::string& key,
                               const std::vector<std::shared_ptr<stStrategyLog>>& logs) = 0;
  virtual void AppendLogToCurrentView(const std::vector<std::shared_ptr<stStrategyLog>>& logs) = 0;
  // UI tick: queued log text becomes lines in the six page consoles.
  virtual void FlushStrategyLogViews() = 0;
  // A strategy log view scrolled.
  virtual void OnLogViewScroll(zov::uikit::CControlUI* log_view) = 0;
  virtual void ViewStrategyLogFile() = 0;
};

// The code editors, their workspace export and the code versions.
class IEditorPage {
 public:
  virtual ~IEditorPage() = default;
  // An editor's code into its strategy's workspace; false: the window writes it itself.
  virtual bool ExportCodeToWorkspace(const WorkspaceExportRequest& request) = 0;
  // The agent changed a strategy's code: the editors showing it take it;
  // false: the window shows it itself.
  virtual bool OnAgentCodeChanged(int32_t strategy_id, const std::string& code) = 0;
  virtual void SaveBacktestCode() = 0;
  virtual void SaveLiveCode() = 0;
  // The first symbol the code's universe calls name; empty when none.
  virtual std::string ScanUniverseCallsInCode(const std::string& code) = 0;
  // (page numbers 0 live, 1 backtest, 2 paper)
  virtual void SaveStrategyVersionFromEditor(int page_number) = 0;
  virtual void RestoreStrategyVersion(int page_number) = 0;
};

// The pages' styling, at InitWindow and after a skin change in the main window's order.
class IPageTheme {
 public:
  virtual ~IPageTheme() = default;
  virtual void InitUniverseModeButtons() = 0;
  virtual void InitKLineToolbars() = 0;
  virtual void InitStrategyPageButtons() = 0;
  virtual void InitStrategyLogToolbars() = 0;
  virtual void InitOrderEntryPanels() = 0;
  virtual void InitLiveCodeToolbar() = 0;
  virtual void InitLivePageLayout() = 0;
  virtual void ReapplyListColors() = 0;
  virtual void ApplyPlChartTheme() = 0;
};

// The detached live windows and the quick order window.
class IDetachWindowsPage {
 public:
  virtual ~IDetachWindowsPage() = default;
  // UI tick: the universe rows of the detached live windows from the latest ticks.
  virtual void UpdateDetachWindowQuotes() = 0;
  virtual std::vector<ILiveTradingDetachWindow*> LiveTradingDetachWindows() = 0;
  // Drops a closed detached window from the open ones; the others keep their order.
  virtual void ForgetLiveTradingDetachWindow(ILiveTradingDetachWindow* window) = 0;
  // The quick order window, when shown: its side and the cached account state.
  virtual void RefreshTradeOrderWindow() = 0;
  virtual void SetDetachWindowStatus(int32_t strategy_id) = 0;
  // A strategy's loaded log history for its detached windows.
  virtual void SetDetachWindowLogs(int32_t strategy_id,
                                   const std::vector<std::shared_ptr<stStrategyLog>>& logs) = 0;
  // Space on the A-share market-watch page: shows or hides the quick order window.
  virtual void ToggleQuickOrderWindow() = 0;
  // "top.menu.trade": the quick order window, fed and shown (modeless).
  virtual void OpenTradeOrderWindow() = 0;
  // "flashorder.buy" (0) and "flashorder.sell" (1): the same, its side set first.
  virtual void OpenTradeOrderWindowWithSide(int side) = 0;
  // Shows the quick order window modeless on side 0 (buy) or 1 (sell); -1 keeps its side.
  virtual void OpenQuickOrderWindow(int side, const std::string& symbol) = 0;
};

// What the main window asks of the strategy pages, one interface a page or
// concern; every method is pure, so a page that misses a handler fails to build.
class IStrategyPagesController {
 public:
  virtual ~IStrategyPagesController() = default;
  virtual IPagesFrame& PageFrame() = 0;
  virtual IStrategyListsPage& StrategyLists() = 0;
  virtual ITradingPages& Trading() = 0;
  virtual IOrderEntryPage& Orders() = 0;
  virtual IBacktestPage& Backtest() = 0;
  virtual IEscrowPage& Escrow() = 0;
  virtual IStrategyLogPage& Logs() = 0;
  virtual IEditorPage& Editor() = 0;
  virtual IPageTheme& Theme() = 0;
  virtual IDetachWindowsPage& Windows() = 0;
};

class IMarketWatchController {
 public:
  virtual ~IMarketWatchController() = default;
  virtual void OnZndpMarketSwitched(int /*market*/) {}
  // Whether a detached market-watch window is open (its pools keep reloading).
  virtual bool HasDetachedWindows() const { return false; }
  // After the window selected a top or strategy page (index already stored):
  // the chart view of the page shows the current symbol.
  virtual void OnTopPageSwitched(int /*page*/) {}
  virtual void OnStrategyPageSwitched(int /*page*/) {}
  // The compact (or normal) form of one period toolbar, by its name.
  virtual void InitPeriodSwitch(const std::string& /*toolbar_name*/, bool /*compact*/) {}
  // Shows the symbol in the named chart view ("klinechartsview.backtest", …).
  virtual void ActivateKLineView(const std::string& /*view_name*/, const std::string& /*symbol*/) {}
  // Opens the backtest chart at a period; false when the backtest page is not shown.
  virtual bool OpenBacktestChartAt(int /*period_index*/) { return false; }
  // Redraws the live page's open-close links from the pages' close positions.
  virtual void RefreshLiveOpenCloseLinks() {}
  // The symbols of the paper (or live) page's universe list, in list order.
  virtual std::vector<std::string> CollectUniverseSymbols() { return {}; }
  virtual void InitZndpLists() {}
  // ---- restyling after a skin change
  virtual void InitWatchlistPanel() {}
  virtual void InitZndpPages() {}
  // ---- timer 2
  virtual void SortZndpRows() {}
  virtual void SortListRows(const std::string& /*list_name*/) {}
  virtual void UpdateZndpAmountLabels() {}
  // ---- timer 3
  virtual void ReloadZndpMarketLists() {}
  virtual void ReloadZndpFuturesLists() {}
  virtual void ReloadZndpHkStocksLists() {}
  virtual bool LiveUniverseInZndpMode() { return false; }
  // The live universe's market-watch mode was chosen (on) or left, after the
  // pages' own step: the panels, the emptied lists and the pool's load.
  virtual void SetLiveUniverseZndpMode(bool /*on*/) {}
  // Loads the news of the symbol (the main window records when).
  virtual void LoadNewsForSymbol(const std::string& /*symbol*/) {}
  // A detached live-trading window's news panel: "加载中..." over an emptied
  // list, then its own load of the symbol (superseding only its own earlier one).
  virtual void SetNewsLoadingState(ILiveTradingDetachWindow* /*window*/, const std::string& /*symbol*/) {}
  // Opens the address behind a news card title of the window (null: the main window).
  virtual void OpenNewsLink(ILiveTradingDetachWindow* /*window*/, const std::string& /*control_name*/) {}
  // A closed detached window's news links go with it.
  virtual void ForgetNewsWindow(ILiveTradingDetachWindow* /*window*/) {}
  // ---- charts and rows
  virtual void RefreshAllChartsFromCache() {}
  // The market information panels and detached windows showing the symbol.
  virtual void ApplyQuoteToPanels(const T_TickData& /*tick*/, const MarketQuoteSnapshot& /*snapshot*/) {}
  // A replay tick on the backtest page (the backtest chart follows it).
  virtual void OnReplayTick(const T_TickData& /*tick*/) {}
  // Writes a market-watch row's texts (price, change, volume ratio, amount).
  virtual void UpdateZndpRow(zov::uikit::CControlUI* /*row*/, const T_TickData& /*tick*/,
                             double /*last_price*/, double /*change_pct*/) {}
  // UI tick: a traded tick of the selected symbol as a row of a tick list.
  virtual void AppendTickListRow(zov::uikit::CListUI* /*list*/, const T_TickData& /*tick*/) {}
  virtual void ApplyZndpPageTheme() {}
  virtual void SyncChartXdxrEvents(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/) {}
  virtual void RemoveChartsForSymbols(const std::vector<quorvel::chart::CKLineCharts*>& /*charts*/) {}
  virtual void LoadChartBars(quorvel::chart::CKLineCharts* /*chart*/, int /*period_index*/) {}
  virtual void ShowSymbolOnCharts(const std::string& /*symbol*/, bool /*refresh_order_markers*/) {}
  // Fills an information panel ("marketinfomation.livetrading", …) for a
  // newly selected symbol; the live page's panel takes its news along.
  virtual void UpdateMarketInfoPanel(const std::string& /*symbol*/, const std::string& /*panel_name*/) {}
  // Sends the chart requests made while the quote feed was not logged in yet.
  virtual void SendHeldBarRequests() {}
  // WM_USER+110, +131 and +120 as the market watch applies them. A reply
  // the market watch leaves (false) the window applies itself; the other
  // two default to the finer operations below.
  virtual bool OnKLineDataLoaded(const quorvel::strategy::T_UpdateKLineDataRsp& /*reply*/) { return false; }
  virtual void OnStockXdxrLoaded(const StockXdxrResult& result);
  virtual void OnLiveZndpLoaded(ZndpStocksResult& result);
  virtual void TagZndpStock(stZndpStockData& /*record*/) {}

  // ---- K-line, pool and news results
  virtual void ApplyKLineBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                     const std::string& /*ktype*/, const KLineBars& /*bars*/,
                                     int /*period*/) {}
  virtual void ApplyCachedBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                      const std::string& /*ktype*/, const KLineBars& /*bars*/) {}
  virtual void SyncChartTickSeries(quorvel::chart::CKLineCharts* /*chart*/) {}
  // The daily series with the symbol's ex-rights records merged in.
  virtual KLineBars MergeTradeRecords(const std::string& /*symbol*/, const KLineBars& bars) { return bars; }
  // The final (weekly) series of daily bars.
  virtual KLineBars MergeSeries(const std::string& /*symbol*/, const KLineBars& bars) { return bars; }
  // Rank number and marker flags of the pool rows from the lookup tables.
  virtual void MarkZndpRows(std::vector<std::shared_ptr<stZndpStockData>>& /*stocks*/) {}
  virtual void FillZndpLiveLists(const std::vector<std::shared_ptr<stZndpStockData>>& /*stocks*/) {}
  // The symbol's ex-rights records, kept for the daily merges.
  virtual void StoreXdxrRecords(const std::string& /*symbol*/, const std::vector<XdxrEvent>& /*records*/) {}
  virtual void ApplyBarsToWatchCharts(const std::string& /*symbol*/) {}
  virtual void LoadBacktestKLines(const std::string& /*symbol*/, int /*mode*/) {}
  virtual void OnMarketSymbolChanged(const std::string& /*symbol*/) {}
  virtual void ApplyStrategyBarsToChart(const std::string& /*symbol*/, const std::string& /*ktype*/,
                                        const KLineBars& /*bars*/) {}
  virtual void FillNewsList(const NewsResult& /*news*/) {}
  virtual void OnNewsLoaded(const NewsResult& /*news*/) {}
  virtual void LayoutStrategyKLineCharts(int /*charts_per_page*/, int /*page*/) {}
  virtual void RebuildMarketKLineCharts(quorvel::chart::CKLineCharts* /*chart*/,
                                        const std::string& /*ktype*/) {}
  // Redraws the named information panel when it shows the symbol.
  virtual void ReapplyQuoteToPanel(const std::string& /*panel*/, const std::string& /*symbol*/) {}
  // The indicator toolbar shows the chart's indicators.
  virtual void SyncIndicatorButtons(quorvel::chart::CKLineCharts* /*chart*/) {}
  // The text pieces of the plate and news panels, in order.
  virtual std::vector<std::string> ApplyStockLinkText(const std::string& /*plates_panel*/,
                                                      const std::string& /*news_panel*/) {
    return {};
  }

  // ---- click chain: watchlist, market menu and categories
  virtual void SetWatchlistGroup(int /*group*/) {}
  virtual void SaveWatchlistGroups() {}
  virtual void RefreshWatchlistView() {}
  virtual void AddWatchlistSymbol(const std::string& /*symbol*/) {}
  virtual void RemoveWatchlistSymbol(const std::string& /*symbol*/) {}
  virtual void OpenZndpDetachWindow(int /*market*/) {}
  // Refills the A-share lists with the category 0..9 (the window stored it).
  virtual void FillZndpStocksLists(int /*category*/) {}
  // ---- click chain: chart toolbar, layouts, pager and periods
  // A page toolbar's indicator button ("btn.EMA", "btn.DK", "btn.hide", …); false when not one.
  virtual bool OnPageIndicatorClick(const std::string& /*name*/) { return false; }
  // Chart period index: 0 1m, 1 5m, 2 15m, 3 30m, 4 60m, 5 120m, 6 day, 7 week, 9 time-share,
  // 10 3m, 11..13 5, 15 and 30 seconds.
  virtual void OnPeriodButton(int /*period_index*/) {}
  virtual void ShowChartLayoutMenu(zov::uikit::CControlUI* /*button*/) {}
  virtual void ShowChartsPerPageMenu(zov::uikit::CControlUI* /*button*/) {}
  // Previous (-1) or next (+1) page of the multi-symbol pager.
  virtual void TurnMultiSymbolPage(int /*delta*/) {}
  virtual void ExitMultiSymbolMode() {}
  // "mzqbtn1", "mzqbtn2", "mzqbtn4", "mzqbtn5", "mzqbtn135".
  virtual void OnMultiPeriodButton(const std::string& /*name*/) {}
  virtual void ToggleZndpSidePanel(const std::string& /*name*/) {}
  virtual void ToggleQuoteBoard(const std::string& /*name*/) {}
  // "btn.zndp.stocks.month", … : the pool's period and its lists reloaded.
  virtual void SetZndpPoolPeriod(const std::string& /*name*/) {}
  virtual void ShowZndpLongShort(bool /*short_lists*/) {}
  // ---- the indicator manager's host
  virtual void SyncIndicatorStateAcrossCharts(quorvel::chart::CKLineCharts* /*chart*/) {}
  // Persists every chart's indicator settings and formula texts.
  virtual void OnIndicatorSettingsChanged() {}
};

}  // namespace quorvel::mainframe
