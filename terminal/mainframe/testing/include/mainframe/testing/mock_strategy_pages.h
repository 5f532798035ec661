/*
 * Gives tests one object that stands for all strategy pages at once. Code under test reaches a
 * page through an accessor of IStrategyPagesController, such as Trading() or Orders(), and each
 * accessor of MockStrategyPages hands back that same object as another interface. An expectation
 * set on it therefore catches the call whichever accessor it came through. Two mocks install
 * default answers in their constructors, because an empty string would mislead their callers.
 */
#pragma once
// Test doubles of the strategy pages: every method of every page interface a
// gmock method, so the doubles are checked against each signature the pages
// have (a method added to an interface and missed here, or spelled otherwise,
// fails to build). Tests derive from MockStrategyPages and override what they
// record, or set ON_CALL/EXPECT_CALL; a call nobody expects answers gmock's
// default (empty, zero, false) and stays quiet.

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "mainframe/page_controllers.h"
#include "mainframe/results/result_records.h"
#include "net/order_records.h"
#include "strategy/backtest_report.h"
#include "strategy/ledger_records.h"

namespace quorvel::mainframe::testing {

// The page switches and the clock mode. The methods that return bool answer false until a test
// says otherwise, so code that acts on a successful switch needs an ON_CALL returning true.
class MockPagesFrame : public IPagesFrame {
 public:
  MOCK_METHOD(void, InitStrategyPages, (), (override));
  MOCK_METHOD(void, InitPageWiring, (), (override));
  MOCK_METHOD(void, OnTopPageSwitched, (int), (override));
  MOCK_METHOD(void, OnStrategyPageSwitched, (int), (override));
  // Asked by UiTickRefresher::RefreshClocks, and only with top page 6 and strategy page 3 set in
  // the state; an EXPECT_CALL on it goes unmet on other pages. The default false leaves the title
  // bar clock showing.
  MOCK_METHOD(bool, LiveClockModeOn, (), (override));
  MOCK_METHOD(void, LoadLiveClockMode, (), (override));
  MOCK_METHOD(void, UpdateTtsState, (int), (override));
  MOCK_METHOD(void, SwitchPaperPanel, (), (override));
  MOCK_METHOD(bool, SwitchTopPage, (int), (override));
  MOCK_METHOD(bool, SwitchStrategyPage, (int), (override));
  // Like the two switches above it, returns a bool where the On... methods return nothing, so a
  // WillOnce here has to supply a value.
  MOCK_METHOD(bool, SwitchZndpMarket, (int), (override));
  MOCK_METHOD(void, TogglePositionPanel, (), (override));
  MOCK_METHOD(void, TogglePanel, (const std::string&), (override));
  MOCK_METHOD(void, FoldStrategyList, (int), (override));
};

// The strategy lists and their run state. Most methods take the numeric strategy id, but
// ConfirmDeleteStrategy takes a string, so a matcher for it has to be text: "12", not 12.
class MockStrategyListsPage : public IStrategyListsPage {
 public:
  MOCK_METHOD(void, StyleRunModeBadge, (CRunModeBadgeUI*, int32_t), (override));
  MOCK_METHOD(void, UpdateRunModeBadge, (), (override));
  MOCK_METHOD(void, MarkStrategyStopped, (int32_t), (override));
  // Unlike MarkStrategyStopped this one answers, and by default with false. A test of the path
  // after a successful start has to return true.
  MOCK_METHOD(bool, MarkStrategyStarted, (int32_t), (override));
  MOCK_METHOD(void, OnRunRequestRefused, (const RunRequestRefused&), (override));
  MOCK_METHOD(void, StartLiveStrategy, (), (override));
  MOCK_METHOD(void, StopLiveStrategy, (), (override));
  MOCK_METHOD(bool, ShowStrategyRowMenu, (zov::uikit::CControlUI*), (override));
  MOCK_METHOD(void, ConfirmDeleteStrategy, (const std::string&), (override));
};

// The quote, order and position views. UiTickRefresher::Run calls UpdateHandicapChangeLabels,
// FillPositionStats and FillIndexQuoteBar on it in that order in each pass, so a test driving Run
// counts one call of each per pass.
class MockTradingPages : public ITradingPages {
 public:
  // Answers the code unchanged, as a page without a symbol table does.
  MockTradingPages() {
    // Without this, gmock would answer an empty string and the caller would go on with no symbol.
    // The second argument is ignored: "600000" comes back as "600000" with any second text. A test
    // can still replace it, since gmock tries the newest matching ON_CALL first.
    ON_CALL(*this, NormalizeSymbolCode).WillByDefault([](const std::string& code, const std::string&) {
      return code;
    });
  }
  // Overloaded with the form further down that takes a balance and an int. An expectation has to
  // spell out the arguments to pick one: FillOverviewMetrics() for this, FillOverviewMetrics(_, _)
  // for the other.
  MOCK_METHOD(void, FillOverviewMetrics, (), (override));
  MOCK_METHOD(void, UpdateHandicapChangeLabels, (), (override));
  MOCK_METHOD(void, FillPositionStats, (), (override));
  MOCK_METHOD(void, FillIndexQuoteBar, (), (override));
  MOCK_METHOD(void, RefreshLiveOpenCloseLinks, (), (override));
  // The default is an empty vector, so code that loops over the closes does nothing until a test
  // supplies some.
  MOCK_METHOD(std::vector<std::shared_ptr<T_Hold>>, LiveClosePositions, (bool), (override));
  MOCK_METHOD(bool, LiveHistoryLinesShown, (), (override));
  MOCK_METHOD(void, FillOrderRows, (zov::uikit::CListUI*, const Py_StrategyOrder&), (override));
  MOCK_METHOD(void, RefreshOrdersList, (), (override));
  MOCK_METHOD(void, ReloadStrategyPositions, (), (override));
  MOCK_METHOD(void, RefreshLiveOrderMarkers, (), (override));
  MOCK_METHOD(void, FillClosePositionRows, (zov::uikit::CListUI*, const T_Hold&), (override));
  MOCK_METHOD(int, FillClosePositionsList, (const T_Hold*), (override));
  MOCK_METHOD(void, FillPositionsList, (const std::vector<std::shared_ptr<T_Position>>&), (override));
  MOCK_METHOD(void, FillOpenHoldRows, (), (override));
  // The balance comes as a shared_ptr, so a matcher on its fields has to go through Pointee, which
  // also rejects null.
  MOCK_METHOD(void, FillOverviewMetrics, (const std::shared_ptr<T_Balance>&, int), (override));
  MOCK_METHOD(std::string, LookupSymbolName, (const std::string&), (override));
  MOCK_METHOD(std::string, NormalizeSymbolCode, (const std::string&, const std::string&), (override));
  // Answers a null pointer by default. Code that uses the returned cell without checking it needs
  // an action here that returns a real control.
  MOCK_METHOD(zov::uikit::CControlUI*, AddMetricCell,
              (zov::uikit::CListUI*, const std::string&, const std::string&, int, int), (override));
  MOCK_METHOD(void, ApplyStrategyDataToUI, (const StrategyDataResult&), (override));
  MOCK_METHOD(void, FillUniverseList, (int32_t), (override));
  // Empty by default, which to the caller looks like a universe list without symbols.
  MOCK_METHOD(std::vector<std::string>, CollectUniverseSymbols, (), (override));
  MOCK_METHOD(void, UpdateMultiSymbolPager, (), (override));
  MOCK_METHOD(void, ClearUniverseRowState, (int), (override));
  MOCK_METHOD(void, LoadStrategyDataSync, (const std::string&), (override));
  MOCK_METHOD(void, SelectQuoteRow, (const std::string&), (override));
  MOCK_METHOD(void, SelectTradeRow, (const std::string&), (override));
  MOCK_METHOD(void, ShowPositionListButtons, (bool), (override));
  MOCK_METHOD(void, FilterOrders, (int), (override));
  MOCK_METHOD(void, ResetSelectedOrder, (), (override));
  MOCK_METHOD(void, ShowOrderListButtons, (bool), (override));
  MOCK_METHOD(void, QueryHistoryOrders, (), (override));
  MOCK_METHOD(void, ExportHistoryOrders, (), (override));
  MOCK_METHOD(void, ToggleOrderMarkers, (bool), (override));
  MOCK_METHOD(void, QueryHistoryCloses, (), (override));
  MOCK_METHOD(void, ToggleOpenCloseLinks, (bool), (override));
  MOCK_METHOD(void, ExportHistoryCloses, (), (override));
  MOCK_METHOD(void, OpenNewsLink, (const std::string&), (override));
  MOCK_METHOD(void, EditStockPool, (const std::string&), (override));
};

// The order entry side. Several methods share the shape (int, bool), so an expectation on the
// wrong one still compiles; matching the int by value makes such a mix-up show.
class MockOrderEntryPage : public IOrderEntryPage {
 public:
  // Called by UiTickRefresher::RefreshSymbol for the selected symbol on the paper and live pages.
  // The string is a format, not a finished price: for 2 digits the test sees "{:.02f}", with the
  // price itself as the last argument.
  MOCK_METHOD(void, FillPaperOrderPrice, (const T_TickData&, const std::string&, double), (override));
  // Three of the six arguments are strings, two of them adjacent, so swapped values compile.
  // Matching each by value, not with a wildcard, catches that.
  MOCK_METHOD(bool, SetOrderWindowFromAgent,
              (bool, const std::string&, double, int32_t, const std::string&, const std::string&),
              (override));
  MOCK_METHOD(void, SubmitManualOrder, (int, bool), (override));
  MOCK_METHOD(void, SetManualOrderType, (int, bool), (override));
  MOCK_METHOD(void, SetMarketLevel, (int, bool), (override));
  MOCK_METHOD(void, FillQtyFromPositionFraction, (int, bool), (override));
  MOCK_METHOD(void, StepManualOrder, (bool, int, bool), (override));
  MOCK_METHOD(void, CloseOpenLot, (int64_t, bool), (override));
  MOCK_METHOD(void, CancelSelectedOrder, (), (override));
  MOCK_METHOD(void, CloseAllPositions, (), (override));
  MOCK_METHOD(void, CancelAllOrders, (), (override));
};

// The backtest page, with reports, chart ranges and panel layout. It mixes plain calls with ones
// that hand results back through references, which need an action that fills them.
class MockBacktestPage : public IBacktestPage {
 public:
  // "<count><unit>", as the page writes a length of days.
  MockBacktestPage() {
    // For 12 and "d" this gives "12d", with no space between. FormatDays isn't overloaded, so the
    // bare name is enough to match any arguments.
    ON_CALL(*this, FormatDays).WillByDefault([](int count, const std::string& unit) {
      return std::to_string(count) + unit;
    });
  }
  // The last five arguments are all strings, so the compiler can't tell them apart; a test that
  // cares about the order has to give each a value of its own.
  MOCK_METHOD(bool, ApplyBacktestBarsToChart,
              (quorvel::chart::CKLineCharts*, int, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&),
              (override));
  MOCK_METHOD(bool, BacktestBarsRefreshing, (), (override));
  MOCK_METHOD(bool, ApplyStrategyBarsToChart,
              (quorvel::chart::CKLineCharts*, const std::string&, const std::string&, int), (override));
  MOCK_METHOD(void, RefreshBacktestOrderMarkers, (), (override));
  MOCK_METHOD(void, FlushBacktestOrderMarkers, (), (override));
  MOCK_METHOD(void, FillBacktestKLineRange, (), (override));
  MOCK_METHOD(std::string, FormatDays, (int, const std::string&), (override));
  MOCK_METHOD(void, FormatCountWithUnit, (zov::uikit::CControlUI*, int, const std::string&), (override));
  // The series comes by reference to the caller's vector. A test that looks at it after the call
  // has to copy it in the action.
  MOCK_METHOD(void, SetBacktestPlSeries, (const std::vector<DailyPlEntry>&, double), (override));
  MOCK_METHOD(void, ForgetLocalBacktestReport, (int32_t), (override));
  // Here the series comes by value, so an action may keep or move it freely, unlike in
  // SetBacktestPlSeries.
  MOCK_METHOD(bool, FillBacktestReport,
              (int32_t, const std::shared_ptr<T_Balance>&, std::vector<DailyPlEntry>, double), (override));
  MOCK_METHOD(void, OnBacktestDaySummary, (const quorvel::strategy::PortfolioSummary&), (override));
  // The report is a bare pointer that the mock doesn't own. A test that keeps it should copy the
  // report during the call, after checking for null.
  MOCK_METHOD(void, OnLocalBacktestFinished, (int32_t, const quorvel::strategy::BacktestReport*), (override));
  // By default this returns false and leaves both strings as the caller passed them. To supply a
  // range, combine SetArgReferee<0> and SetArgReferee<1> with Return(true) in a DoAll.
  MOCK_METHOD(bool, ReadBacktestKLineRange, (std::string&, std::string&), (override));
  // The first three arguments are const char*, which a plain literal in EXPECT_CALL compares by
  // address. Use StrEq to compare the text.
  MOCK_METHOD(void, LayoutBacktestPanels, (const char*, const char*, const char*, bool, int, int),
              (override));
  MOCK_METHOD(void, RelayoutBacktestColumn, (), (override));
  MOCK_METHOD(std::string, FirstBacktestUniverseSymbol, (), (override));
  MOCK_METHOD(void, PickBacktestDate, (zov::uikit::CControlUI*), (override));
  MOCK_METHOD(void, ShowReplaySpeedMenu, (zov::uikit::CControlUI*), (override));
  MOCK_METHOD(void, QueryBacktestKLines, (), (override));
  MOCK_METHOD(void, StopBacktestCode, (), (override));
  MOCK_METHOD(void, RunBacktestCode, (), (override));
};

// The escrow accounts and their orders. TradeEscrowAccountId answers an empty string by default,
// so a test whose code depends on a selected account has to set one.
class MockEscrowPage : public IEscrowPage {
 public:
  MOCK_METHOD(void, FillTradeEscrowList, (), (override));
  MOCK_METHOD(std::string, TradeEscrowAccountId, (), (override));
  MOCK_METHOD(void, ApplyLiveAccountSnapshot, (int, const std::string&), (override));
  MOCK_METHOD(void, MarkInvestorStopped, (int32_t, const std::string&), (override));
  // The log comes as a shared_ptr, so a test may simply keep the pointer; the entry then outlives
  // the call.
  MOCK_METHOD(void, AppendInvestorLog, (const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>&),
              (override));
  // The stored logs come as a batch and the call answers a bool, false by default, while the
  // single entry above answers nothing.
  MOCK_METHOD(bool, AppendStoredInvestorLogs, (int32_t, const std::vector<std::shared_ptr<stStrategyLog>>&),
              (override));
  MOCK_METHOD(void, SelectEscrowRow, (), (override));
  MOCK_METHOD(void, EditTradeInvestor, (int32_t), (override));
  MOCK_METHOD(void, OnEscrowPositionClicked, (zov::uikit::CControlUI*, zov::uikit::WPARAM), (override));
  MOCK_METHOD(void, SubmitEscrowOrder, (bool), (override));
  MOCK_METHOD(void, SetEscrowOrderSide, (int), (override));
  MOCK_METHOD(void, SetEscrowOrderDivisor, (int), (override));
  MOCK_METHOD(void, StepEscrowOrderQuantity, (int), (override));
  MOCK_METHOD(void, StepEscrowOrderPrice, (int), (override));
  MOCK_METHOD(void, CreateTradeInvestor, (), (override));
  MOCK_METHOD(void, StartTradeInvestor, (zov::uikit::CControlUI*), (override));
  MOCK_METHOD(void, StopTradeInvestor, (zov::uikit::CControlUI*), (override));
  MOCK_METHOD(void, DeleteTradeInvestor, (zov::uikit::CControlUI*), (override));
};

// The log views, addressed by text keys. With the defaults each key is empty, so a test with
// several views needs StrategyRunTypeKey and CurrentViewKey to answer distinct values.
class MockStrategyLogPage : public IStrategyLogPage {
 public:
  MOCK_METHOD(void, SwitchStrategyLogChannel, (int32_t), (override));
  MOCK_METHOD(void, AppendStrategyLog, (const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>&),
              (override));
  MOCK_METHOD(std::string, StrategyRunTypeKey, (int32_t), (override));
  // The const belongs in the qualifier list: without it the signature would differ from the
  // interface's and override would fail to compile.
  MOCK_METHOD(std::string, CurrentViewKey, (), (const, override));
  MOCK_METHOD(void, ClearLogView, (const std::string&), (override));
  MOCK_METHOD(void, AppendLogToView, (const std::string&, const std::vector<std::shared_ptr<stStrategyLog>>&),
              (override));
  MOCK_METHOD(void, AppendLogToCurrentView, (const std::vector<std::shared_ptr<stStrategyLog>>&), (override));
  MOCK_METHOD(void, FlushStrategyLogViews, (), (override));
  MOCK_METHOD(void, OnLogViewScroll, (zov::uikit::CControlUI*), (override));
  MOCK_METHOD(void, ViewStrategyLogFile, (), (override));
};

// The code editor. ExportCodeToWorkspace and OnAgentCodeChanged answer false by default, and
// ScanUniverseCallsInCode an empty string whatever code it is given.
class MockEditorPage : public IEditorPage {
 public:
  MOCK_METHOD(bool, ExportCodeToWorkspace, (const WorkspaceExportRequest&), (override));
  MOCK_METHOD(bool, OnAgentCodeChanged, (int32_t, const std::string&), (override));
  MOCK_METHOD(void, SaveBacktestCode, (), (override));
  MOCK_METHOD(void, SaveLiveCode, (), (override));
  MOCK_METHOD(std::string, ScanUniverseCallsInCode, (const std::string&), (override));
  MOCK_METHOD(void, SaveStrategyVersionFromEditor, (int), (override));
  MOCK_METHOD(void, RestoreStrategyVersion, (int), (override));
};

// These methods take nothing and return nothing, so a test can check only whether, how often and,
// with InSequence, in what order they were called.
class MockPageTheme : public IPageTheme {
 public:
  MOCK_METHOD(void, InitUniverseModeButtons, (), (override));
  MOCK_METHOD(void, InitKLineToolbars, (), (override));
  MOCK_METHOD(void, InitStrategyPageButtons, (), (override));
  MOCK_METHOD(void, InitStrategyLogToolbars, (), (override));
  MOCK_METHOD(void, InitOrderEntryPanels, (), (override));
  MOCK_METHOD(void, InitLiveCodeToolbar, (), (override));
  MOCK_METHOD(void, InitLivePageLayout, (), (override));
  MOCK_METHOD(void, ReapplyListColors, (), (override));
  MOCK_METHOD(void, ApplyPlChartTheme, (), (override));
};

// The detached windows. UiTickRefresher::Run calls UpdateDetachWindowQuotes once per pass, after
// the three trading calls and before the rows are refreshed.
class MockDetachWindowsPage : public IDetachWindowsPage {
 public:
  MOCK_METHOD(void, UpdateDetachWindowQuotes, (), (override));
  // Returns bare pointers that the mock neither creates nor frees: a test that supplies windows
  // has to keep them alive as long as the code under test may use them.
  MOCK_METHOD(std::vector<ILiveTradingDetachWindow*>, LiveTradingDetachWindows, (), (override));
  MOCK_METHOD(void, ForgetLiveTradingDetachWindow, (ILiveTradingDetachWindow*), (override));
  MOCK_METHOD(void, RefreshTradeOrderWindow, (), (override));
  MOCK_METHOD(void, SetDetachWindowStatus, (int32_t), (override));
  MOCK_METHOD(void, SetDetachWindowLogs, (int32_t, const std::vector<std::shared_ptr<stStrategyLog>>&),
              (override));
  MOCK_METHOD(void, ToggleQuickOrderWindow, (), (override));
  MOCK_METHOD(void, OpenTradeOrderWindow, (), (override));
  MOCK_METHOD(void, OpenTradeOrderWindowWithSide, (int), (override));
  MOCK_METHOD(void, OpenQuickOrderWindow, (int, const std::string&), (override));
};

// All pages in one: each page interface a quiet mock of its own (a nice mock
// covers only the methods declared in its own class, hence one per page).
class MockStrategyPages : public IStrategyPagesController,
                          public ::testing::NiceMock<MockPagesFrame>,
                          public ::testing::NiceMock<MockStrategyListsPage>,
                          public ::testing::NiceMock<MockTradingPages>,
                          public ::testing::NiceMock<MockOrderEntryPage>,
                          public ::testing::NiceMock<MockBacktestPage>,
                          public ::testing::NiceMock<MockEscrowPage>,
                          public ::testing::NiceMock<MockStrategyLogPage>,
                          public ::testing::NiceMock<MockEditorPage>,
                          public ::testing::NiceMock<MockPageTheme>,
                          public ::testing::NiceMock<MockDetachWindowsPage> {
 public:
  // Each interface is a base exactly once, so the conversion of *this is unambiguous. The
  // accessors are final: a derived test class changes a page by overriding its methods, not by
  // returning another object. Method names have to stay distinct across the pages, because
  // EXPECT_CALL on the combined object looks a name up in all bases and the same name in two would
  // be ambiguous.
  IPagesFrame& PageFrame() final { return *this; }
  IStrategyListsPage& StrategyLists() final { return *this; }
  ITradingPages& Trading() final { return *this; }
  IOrderEntryPage& Orders() final { return *this; }
  IBacktestPage& Backtest() final { return *this; }
  IEscrowPage& Escrow() final { return *this; }
  IStrategyLogPage& Logs() final { return *this; }
  IEditorPage& Editor() final { return *this; }
  IPageTheme& Theme() final { return *this; }
  IDetachWindowsPage& Windows() final { return *this; }
};

// Catches an interface method that has no mock, which would leave the class abstract. Checking it
// here makes each file that includes this header fail with one clear message, even if no test
// creates the object. The opposite case, a mock whose interface method is gone or changed, is
// caught by override in the MOCK_METHOD lines.
static_assert(!std::is_abstract_v<MockStrategyPages>, "every page method has its mock");

}  // namespace quorvel::mainframe::testing
