/*
 * Implements the page controller and its ten page interfaces with one object: the accessors return
 * the object itself, and the remaining methods ignore their arguments, apart from
 * NormalizeSymbolCode and FormatDays. The class adds no fields, so its methods can be called in
 * any order and leave nothing behind. Code such as InitWindow and ApplySavedSettings can therefore
 * run without testing for missing pages, while callers that use a result must accept false, zero,
 * null or empty.
 */
#pragma once
// The strategy pages of a main window that has none (its default; tests use
// the doubles of mainframe/testing, which follow every signature).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/page_controllers.h"

namespace quorvel::mainframe {

// The main window's pages before any area fills them in: every message does
// nothing, every query answers empty.
class NullStrategyPagesController : public IStrategyPagesController,
                                    public IPagesFrame,
                                    public IStrategyListsPage,
                                    public ITradingPages,
                                    public IOrderEntryPage,
                                    public IBacktestPage,
                                    public IEscrowPage,
                                    public IStrategyLogPage,
                                    public IEditorPage,
                                    public IPageTheme,
                                    public IDetachWindowsPage {
 public:
  // This and the accessors below return the same object through different interfaces, so nothing
  // is allocated and each reference lives as long as the controller.
  IPagesFrame& PageFrame() override { return *this; }
  IStrategyListsPage& StrategyLists() override { return *this; }
  ITradingPages& Trading() override { return *this; }
  IOrderEntryPage& Orders() override { return *this; }
  IBacktestPage& Backtest() override { return *this; }
  IEscrowPage& Escrow() override { return *this; }
  IStrategyLogPage& Logs() override { return *this; }
  IEditorPage& Editor() override { return *this; }
  IPageTheme& Theme() override { return *this; }
  IDetachWindowsPage& Windows() override { return *this; }
  // ---- IPagesFrame
  void InitStrategyPages() override {}
  // InitWindow calls this as its last step, after the lists are built.
  void InitPageWiring() override {}
  void OnTopPageSwitched(int /*page*/) override {}
  void OnStrategyPageSwitched(int /*page*/) override {}
  // With this answer, saving the settings on the live page shows the title bar time and hides the
  // clock panel.
  bool LiveClockModeOn() override { return false; }
  // ApplySavedSettings calls this before it asks LiveClockModeOn; no mode is stored here, so the
  // answer stays false.
  void LoadLiveClockMode() override {}
  void UpdateTtsState(int /*state*/) override {}
  void SwitchPaperPanel() override {}
  // Answers false for every page number, valid or not, and does not keep the number. The two
  // switches below do the same.
  bool SwitchTopPage(int /*page*/) override { return false; }
  bool SwitchStrategyPage(int /*page*/) override { return false; }
  bool SwitchZndpMarket(int /*market*/) override { return false; }
  void TogglePositionPanel() override {}
  void TogglePanel(const std::string& /*switch_name*/) override {}
  void FoldStrategyList(int /*strategy_page*/) override {}
  // ---- IStrategyListsPage
  void StyleRunModeBadge(CRunModeBadgeUI* /*badge*/, int32_t /*investor_id*/) override {}
  void UpdateRunModeBadge() override {}
  void MarkStrategyStopped(int32_t /*strategy_id*/) override {}
  // No rows are tracked, so the answer is false even for an id that was passed in before.
  bool MarkStrategyStarted(int32_t /*strategy_id*/) override { return false; }
  // The refusal is dropped: no message is shown and no row changes.
  void OnRunRequestRefused(const RunRequestRefused& /*refused*/) override {}
  void StartLiveStrategy() override {}
  void StopLiveStrategy() override {}
  // Opens no menu; the control is not read, so null is accepted.
  bool ShowStrategyRowMenu(zov::uikit::CControlUI* /*control*/) override { return false; }
  void ConfirmDeleteStrategy(const std::string& /*button_name*/) override {}
  // ---- ITradingPages
  void FillOverviewMetrics() override {}
  void UpdateHandicapChangeLabels() override {}
  void FillPositionStats() override {}
  void FillIndexQuoteBar() override {}
  void RefreshLiveOpenCloseLinks() override {}
  // Returns a new empty vector for both values of history, so a loop over it runs zero times.
  std::vector<std::shared_ptr<T_Hold>> LiveClosePositions(bool /*history*/) override { return {}; }
  bool LiveHistoryLinesShown() override { return false; }
  // The list keeps the rows it has; none are added or cleared.
  void FillOrderRows(zov::uikit::CListUI* /*list*/, const Py_StrategyOrder& /*order*/) override {}
  void RefreshOrdersList() override {}
  void ReloadStrategyPositions() override {}
  void RefreshLiveOrderMarkers() override {}
  void FillClosePositionRows(zov::uikit::CListUI* /*list*/, const T_Hold& /*hold*/) override {}
  // Counts no rows, with or without a record; the pointer is not followed.
  int FillClosePositionsList(const T_Hold* /*record*/) override { return 0; }
  void FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& /*positions*/) override {}
  void FillOpenHoldRows() override {}
  // Both overloads are overridden here, since overriding just one would hide the other from calls
  // made through this class.
  void FillOverviewMetrics(const std::shared_ptr<T_Balance>& /*balance*/, int /*closed_count*/) override {}
  // An empty name for every symbol, so a caller that wants some text must fall back to the symbol
  // itself.
  std::string LookupSymbolName(const std::string& /*symbol*/) override { return {}; }
  // Hands the code back unchanged instead of empty, so callers still have a usable symbol:
  // "600000" stays "600000" whatever the exchange.
  std::string NormalizeSymbolCode(const std::string& code, const std::string& /*exchange*/) override {
    return code;
  }
  zov::uikit::CControlUI* AddMetricCell(zov::uikit::CListUI* /*list*/, const std::string& /*caption*/,
                                        const std::string& /*value*/, int /*caption_width*/,
                                        int /*value_width*/) override {
    // No cell is created or added to the list, so callers must test the pointer before using it.
    return nullptr;
  }
  void ApplyStrategyDataToUI(const StrategyDataResult& /*data*/) override {}
  void FillUniverseList(int32_t /*strategy_id*/) override {}
  // Empty whatever the lists on screen contain, because no control is read.
  std::vector<std::string> CollectUniverseSymbols() override { return {}; }
  void UpdateMultiSymbolPager() override {}
  void ClearUniverseRowState(int /*strategy_page*/) override {}
  // Returns at once with nothing loaded, so data must not be expected after the call.
  void LoadStrategyDataSync(const std::string& /*list_name*/) override {}
  void SelectQuoteRow(const std::string& /*list_name*/) override {}
  void SelectTradeRow(const std::string& /*list_name*/) override {}
  void ShowPositionListButtons(bool /*summary*/) override {}
  void FilterOrders(int /*filter*/) override {}
  void ResetSelectedOrder() override {}
  void ShowOrderListButtons(bool /*today*/) override {}
  void QueryHistoryOrders() override {}
  void ExportHistoryOrders() override {}
  void ToggleOrderMarkers(bool /*history*/) override {}
  void QueryHistoryCloses() override {}
  void ToggleOpenCloseLinks(bool /*history*/) override {}
  void ExportHistoryCloses() override {}
  void OpenNewsLink(const std::string& /*control_name*/) override {}
  void EditStockPool(const std::string& /*name*/) override {}
  // ---- IOrderEntryPage
  void FillPaperOrderPrice(const T_TickData& /*tick*/, const std::string& /*price_format*/,
                           double /*last_price*/) override {}
  bool SetOrderWindowFromAgent(bool /*paper*/, const std::string& /*symbol*/, double /*price*/,
                               int32_t /*quantity*/, const std::string& /*side*/,
                               const std::string& /*offset*/) override {
    // False for every order, and no field is filled in.
    return false;
  }
  // Sends no order, whether paper is true or false.
  void SubmitManualOrder(int /*action*/, bool /*paper*/) override {}
  void SetManualOrderType(int /*type*/, bool /*paper*/) override {}
  void SetMarketLevel(int /*level*/, bool /*paper*/) override {}
  void FillQtyFromPositionFraction(int /*fraction*/, bool /*paper*/) override {}
  void StepManualOrder(bool /*price*/, int /*delta*/, bool /*paper*/) override {}
  void CloseOpenLot(int64_t /*order_id*/, bool /*paper*/) override {}
  // This and the two commands below cancel or close nothing and ask for no confirmation.
  void CancelSelectedOrder() override {}
  void CloseAllPositions() override {}
  void CancelAllOrders() override {}
  // ---- IBacktestPage
  bool ApplyBacktestBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, int /*period_index*/,
                                const std::string& /*market_id*/, const std::string& /*symbol*/,
                                const std::string& /*ktype*/, const std::string& /*start_date*/,
                                const std::string& /*end_date*/) override {
    // The chart is not touched, so it keeps the bars it had; a null chart is accepted.
    return false;
  }
  // No refresh ever runs here, so a caller that checks before going on is not held up.
  bool BacktestBarsRefreshing() override { return false; }
  bool ApplyStrategyBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                const std::string& /*ktype*/, int /*period_index*/) override {
    return false;
  }
  void RefreshBacktestOrderMarkers() override {}
  void FlushBacktestOrderMarkers() override {}
  void FillBacktestKLineRange() override {}
  // Joins number and unit without a space, so 5 and "天" give "5天". The count is not limited, and a
  // negative one keeps its minus sign.
  std::string FormatDays(int count, const std::string& unit) override { return std::to_string(count) + unit; }
  // Unlike FormatDays this writes nothing, so the label keeps its text.
  void FormatCountWithUnit(zov::uikit::CControlUI* /*label*/, int /*count*/,
                           const std::string& /*unit*/) override {}
  void SetBacktestPlSeries(const std::vector<DailyPlEntry>& /*items*/, double /*init_cash*/) override {}
  void ForgetLocalBacktestReport(int32_t /*strategy_id*/) override {}
  // The days come by value, so a vector moved in is gone after the call even though the answer is
  // false.
  bool FillBacktestReport(int32_t /*strategy_id*/, const std::shared_ptr<T_Balance>& /*balance*/,
                          std::vector<DailyPlEntry> /*days*/, double /*init_cash*/) override {
    return false;
  }
  void OnBacktestDaySummary(const quorvel::strategy::PortfolioSummary& /*summary*/) override {}
  // The report is neither read, kept nor deleted, so null is accepted and ownership does not
  // change.
  void OnLocalBacktestFinished(int32_t /*strategy_id*/,
                               const quorvel::strategy::BacktestReport* /*report*/) override {}
  // Both strings keep what the caller put in them, so they should be used after a true answer
  // alone.
  bool ReadBacktestKLineRange(std::string& /*start*/, std::string& /*end*/) override { return false; }
  // Sizes and visibility stay as they are, even when unfold changes.
  void LayoutBacktestPanels(const char* /*section*/, const char* /*body*/, const char* /*toggle*/,
                            bool /*unfold*/, int /*unfolded_height*/, int /*folded_height*/) override {}
  void RelayoutBacktestColumn() override {}
  std::string FirstBacktestUniverseSymbol() override { return {}; }
  void PickBacktestDate(zov::uikit::CControlUI* /*field*/) override {}
  void ShowReplaySpeedMenu(zov::uikit::CControlUI* /*sender*/) override {}
  void QueryBacktestKLines() override {}
  void StopBacktestCode() override {}
  void RunBacktestCode() override {}
  // ---- IEscrowPage
  void FillTradeEscrowList() override {}
  std::string TradeEscrowAccountId() override { return {}; }
  // The JSON is not parsed, so malformed text has no effect either.
  void ApplyLiveAccountSnapshot(int /*source*/, const std::string& /*snapshot_json*/) override {}
  void MarkInvestorStopped(int32_t /*investor_id*/, const std::string& /*reason*/) override {}
  void AppendInvestorLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& /*record*/) override {}
  bool AppendStoredInvestorLogs(int32_t /*investor_id*/,
                                const std::vector<std::shared_ptr<stStrategyLog>>& /*logs*/) override {
    // False even for an empty set of logs; none of the records is kept.
    return false;
  }
  void SelectEscrowRow() override {}
  void EditTradeInvestor(int32_t /*investor_id*/) override {}
  void OnEscrowPositionClicked(zov::uikit::CControlUI* /*sender*/, zov::uikit::WPARAM /*wparam*/) override {}
  void SubmitEscrowOrder(bool /*sell*/) override {}
  void SetEscrowOrderSide(int /*side*/) override {}
  void SetEscrowOrderDivisor(int /*divisor*/) override {}
  void StepEscrowOrderQuantity(int /*delta*/) override {}
  void StepEscrowOrderPrice(int /*delta*/) override {}
  // Opens no dialog and creates nothing; the start, stop and delete commands below do not read
  // their button.
  void CreateTradeInvestor() override {}
  void StartTradeInvestor(zov::uikit::CControlUI* /*button*/) override {}
  void StopTradeInvestor(zov::uikit::CControlUI* /*button*/) override {}
  void DeleteTradeInvestor(zov::uikit::CControlUI* /*button*/) override {}
  // ---- IStrategyLogPage
  void SwitchStrategyLogChannel(int32_t /*strategy_id*/) override {}
  // The shared record is not stored, so its lifetime is not extended.
  void AppendStrategyLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& /*record*/) override {}
  std::string StrategyRunTypeKey(int32_t /*strategy_id*/) override { return {}; }
  // The same empty key whichever page is current.
  std::string CurrentViewKey() const override { return {}; }
  void ClearLogView(const std::string& /*key*/) override {}
  // The lines are dropped, not buffered, so FlushStrategyLogViews has nothing to write later.
  void AppendLogToView(const std::string& /*key*/,
                       const std::vector<std::shared_ptr<stStrategyLog>>& /*logs*/) override {}
  void AppendLogToCurrentView(const std::vector<std::shared_ptr<stStrategyLog>>& /*logs*/) override {}
  void FlushStrategyLogViews() override {}
  void OnLogViewScroll(zov::uikit::CControlUI* /*log_view*/) override {}
  void ViewStrategyLogFile() override {}
  // ---- IEditorPage
  bool ExportCodeToWorkspace(const WorkspaceExportRequest& /*request*/) override { return false; }
  // The new code is not stored or shown, and the answer is false for every strategy.
  bool OnAgentCodeChanged(int32_t /*strategy_id*/, const std::string& /*code*/) override { return false; }
  void SaveBacktestCode() override {}
  void SaveLiveCode() override {}
  // The code is not scanned, so the result is empty even when it contains such calls.
  std::string ScanUniverseCallsInCode(const std::string& /*code*/) override { return {}; }
  void SaveStrategyVersionFromEditor(int /*page_number*/) override {}
  void RestoreStrategyVersion(int /*page_number*/) override {}
  // ---- IPageTheme
  void InitUniverseModeButtons() override {}
  void InitKLineToolbars() override {}
  void InitStrategyPageButtons() override {}
  void InitStrategyLogToolbars() override {}
  void InitOrderEntryPanels() override {}
  void InitLiveCodeToolbar() override {}
  void InitLivePageLayout() override {}
  // ApplySavedSettings calls this right after the palette changes; here the lists keep their
  // colors.
  void ReapplyListColors() override {}
  void ApplyPlChartTheme() override {}
  // ---- IDetachWindowsPage
  void UpdateDetachWindowQuotes() override {}
  // No windows are recorded, so this stays empty and ForgetLiveTradingDetachWindow has nothing to
  // remove.
  std::vector<ILiveTradingDetachWindow*> LiveTradingDetachWindows() override { return {}; }
  // The pointer is not followed or deleted, so the window stays with its owner.
  void ForgetLiveTradingDetachWindow(ILiveTradingDetachWindow* /*window*/) override {}
  void RefreshTradeOrderWindow() override {}
  void SetDetachWindowStatus(int32_t /*strategy_id*/) override {}
  void SetDetachWindowLogs(int32_t /*strategy_id*/,
                           const std::vector<std::shared_ptr<stStrategyLog>>& /*logs*/) override {}
  void ToggleQuickOrderWindow() override {}
  void OpenTradeOrderWindow() override {}
  void OpenTradeOrderWindowWithSide(int /*side*/) override {}
  // Opens no window for any side, and the symbol is not checked.
  void OpenQuickOrderWindow(int /*side*/, const std::string& /*symbol*/) override {}
};

}  // namespace quorvel::mainframe
