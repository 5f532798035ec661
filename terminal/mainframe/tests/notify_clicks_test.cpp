// The main window's notification order, the strategy lists' selection and
// backtest load, and the click chain with its dialog and voice commands,
// headless with recording pages, market watch and data centre.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "backtest_sandbox_support.h"
#include "mainframe/clicks/click_chain.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/notify/main_notify_dispatcher.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "mainframe/worker/worker_task_queue.h"
#include "mainframe_test_support.h"
#include "net/data_center_client.h"
#include "net/login_settings.h"
#include "net/session_token.h"
#include "net/user_context.h"
#include "quorvel/net/message_push_client.h"
#include "sandbox/sandbox.h"
#include "test_stores.h"
#include "zov/os/crash_handler.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::mainframe {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;
using quorvel::net::StrategyInfoPtr;

namespace {

using namespace zov::uikit;

// What the pages and the market watch were asked, in order ("name:arg").
struct Calls {
  // Entries are appended as the calls come in, so a test that compares the whole vector also
  // checks their order. Open empties the log once the window stands, which keeps calls made while
  // building it out of those comparisons.
  std::vector<std::string> log;
  // Holds one stage per distinct call text: a second call with the same text overwrites the stage
  // kept from the first.
  std::map<std::string, std::string> stage_at;  // call → crash stage while it ran
  // What the report was handed: the balance, the days as read, the cash.
  std::shared_ptr<T_Balance> report_balance;
  std::vector<DailyPlEntry> pl_series;
  // The start value of -1 tells a report that was never filled from one filled with zero cash.
  double report_cash = -1;
  std::string universe_symbol;
  std::string code_symbol;
  std::vector<std::string> voice_pieces;
  bool row_menu_shown = false;
  bool clock_mode = false;
  // Optional hook that runs inside the log channel switch, so a test can look at the frame's state
  // at that exact moment instead of after the whole selection has finished.
  std::function<void()> on_log_channel;
  void Add(const std::string& call) {
    log.push_back(call);
    // The stage is read while the caller is still inside its step, so the map shows which step
    // made the call. Reading it after the dispatch would give the last stage that was set, for
    // example "backtest.load.done".
    stage_at[call] = zov::os::CrashStage();
  }
  // Matches the full text including its argument, so counting "report:21" does not see
  // "report:22". A call that takes an argument must be counted with that argument.
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(log.begin(), log.end(), call));
  }
};

// Writes page calls into the fixture's shared Calls and answers questions from values the test put
// there. The frame owns this object while Calls belongs to the fixture, so Calls must outlive the
// frame.
class RecordingPages final : public testing::MockStrategyPages {
 public:
  explicit RecordingPages(Calls& calls) : c_(calls) {}
  void SwitchStrategyLogChannel(int32_t id) override {
    // The hook comes before the log entry, so it sees the log and the state as they stood when the
    // switch was requested.
    if (c_.on_log_channel) c_.on_log_channel();
    c_.Add("log_channel:" + std::to_string(id));
  }
  void UpdateRunModeBadge() override { c_.Add("badge"); }
  // Answers without logging. True means a menu was shown, which makes the dispatcher keep the
  // notification to itself; false lets it go on.
  bool ShowStrategyRowMenu(CControlUI*) override { return c_.row_menu_shown; }
  void OnLogViewScroll(CControlUI*) override { c_.Add("scroll"); }
  void ClearUniverseRowState(int page) override { c_.Add("clear_universe:" + std::to_string(page)); }
  void LoadStrategyDataSync(const std::string& list) override { c_.Add("sync_load:" + list); }
  // This answer and the next are empty by default. The backtest load then finds its K-line symbol
  // from the first order, and from the code scan when there is no order either.
  std::string FirstBacktestUniverseSymbol() override { return c_.universe_symbol; }
  std::string ScanUniverseCallsInCode(const std::string&) override { return c_.code_symbol; }
  void SelectQuoteRow(const std::string& list) override { c_.Add("quote_row:" + list); }
  void SelectTradeRow(const std::string& list) override { c_.Add("trade_row:" + list); }
  void SelectEscrowRow() override { c_.Add("escrow_row"); }
  void EditTradeInvestor(int32_t id) override { c_.Add("edit_investor:" + std::to_string(id)); }
  void OnEscrowPositionClicked(CControlUI*, WPARAM) override { c_.Add("escrow_position"); }
  void SetEscrowOrderDivisor(int divisor) override { c_.Add("divisor:" + std::to_string(divisor)); }
  void StopBacktestCode() override { c_.Add("stop_backtest"); }
  void RunBacktestCode() override { c_.Add("run_backtest"); }
  void FillOrderRows(CListUI*, const Py_StrategyOrder&) override { c_.Add("order_row"); }
  void FillBacktestKLineRange() override { c_.Add("kline_range"); }
  void FillUniverseList(int32_t id) override { c_.Add("universe:" + std::to_string(id)); }
  void ForgetLocalBacktestReport(int32_t /*id*/) override {}
  // Keeps what it was handed so a test can compare the balance by pointer and the days by content.
  // Nothing is computed here: whether the days add up to the balance is left as it came in.
  bool FillBacktestReport(int32_t id, const std::shared_ptr<T_Balance>& balance,
                          std::vector<DailyPlEntry> days, double init_cash) override {
    c_.report_balance = balance;
    c_.pl_series = std::move(days);
    c_.report_cash = init_cash;
    c_.Add("report:" + std::to_string(id));
    return true;
  }
  // Settings re-application.
  void LoadLiveClockMode() override { c_.Add("load_clock"); }
  bool LiveClockModeOn() override {
    c_.Add("clock_on");
    return c_.clock_mode;
  }
  void ReapplyListColors() override { c_.Add("list_colors"); }
  void ApplyPlChartTheme() override { c_.Add("pl_theme"); }
  void InitStrategyPages() override { c_.Add("init_pages"); }
  // Logged under another word than the method's name: a count of "init_window" is a count of
  // InitPageWiring calls, while "init_pages" above stands for InitStrategyPages.
  void InitPageWiring() override { c_.Add("init_window"); }

 private:
  Calls& c_;
};

class RecordingMarket final : public IMarketWatchController {
 public:
  explicit RecordingMarket(Calls& calls) : c_(calls) {}
  void SyncIndicatorButtons(CKLineCharts*) override { c_.Add("sync_indicators"); }
  void ActivateKLineView(const std::string& view, const std::string& symbol) override {
    c_.Add("kline_view:" + view + ":" + symbol);
  }
  // Ignores both texts and returns the pieces the test prepared, so the voice tests decide the
  // number and length of the pieces directly.
  std::vector<std::string> ApplyStockLinkText(const std::string&, const std::string&) override {
    return c_.voice_pieces;
  }
  void SortZndpRows() override { c_.Add("sort_zndp"); }

 private:
  Calls& c_;
};

// Answers from three public fields that a test fills after Open and before the selection. Calls
// for close orders and positions leave their output as it was, which reads as none.
class FakeDataCenter final : public IResultDataCenter {
 public:
  bool GetStrategyBalance(int32_t, std::shared_ptr<T_Balance>&) override { return false; }
  bool GetStrategyUniverse(int32_t, std::vector<std::string>&) override { return false; }
  void GetBacktestOrders(int32_t, std::vector<Py_StrategyOrderPtr>& out) override { out = orders; }
  void GetBacktestCloseOrders(int32_t, std::vector<std::shared_ptr<T_Hold>>&) override {}
  void GetBacktestPositions(int32_t, std::vector<std::shared_ptr<T_Position>>&) override {}
  // A null balance is reported as false, which is how a test asks for the path of a backtest that
  // has no balance.
  bool GetBacktestBalance(int32_t, std::shared_ptr<T_Balance>& out) override {
    out = balance;
    return balance != nullptr;
  }
  // Returns the number of days and writes a fixed starting cash of 100000 through the pointer, so
  // the caller has to pass a valid one.
  int GetBacktestReturns(int32_t, std::vector<DailyPlEntry>& out, double* init_cash) override {
    out = daily;
    *init_cash = 100000;
    return static_cast<int>(out.size());
  }
  std::vector<Py_StrategyOrderPtr> orders;
  std::shared_ptr<T_Balance> balance;
  std::vector<DailyPlEntry> daily;
};

class RecordingVoice final : public IVoiceAnnouncer {
 public:
  explicit RecordingVoice(Calls& calls) : c_(calls) {}
  void Stop() override {}
  // Logs the number of texts and whether the queue is replaced, not the texts themselves: 120
  // pieces with clear_first give "enqueue:120:replace".
  void Enqueue(const std::vector<std::string>& texts, bool clear_first) override {
    c_.Add("enqueue:" + std::to_string(texts.size()) + (clear_first ? ":replace" : ""));
  }
  void Resume() override { c_.Add("resume"); }
  void Pause() override { c_.Add("pause"); }

 private:
  Calls& c_;
};

class ClaimingAgent final : public IAgentSessionManager {
 public:
  void ReloadStrategyCodeForAgent(int32_t) override {}
  void ShutdownAllSessions() override {}
  // Claims a single name. Returning true ends the click in the chain; other names go on as if no
  // agent session existed.
  bool HandleAgentPanelClick(const std::string& name, int32_t) override {
    return name == "ai_agent.btn.send";
  }
};

// The defaults give a complete record, so a test names just what it cares about. The code text is
// not parsed by the recording pages; the symbol found "in the code" comes from Calls::code_symbol.
StrategyInfoPtr Strategy(int32_t id, int32_t run_type, std::string code = "# code") {
  auto s = std::make_shared<T_StrategyInfo>();
  s->strategy_id = id;
  s->run_type = run_type;
  s->name = "策略" + std::to_string(id);
  s->init_cash = 100000;
  s->start_dt = "2024-01-02";
  s->end_dt = "2024-03-29";
  s->python_code = std::move(code);
  return s;
}

// Holds a real main frame with recording collaborators. Strategies are added before Open so the
// lists are built with them. Notify drives the dispatcher and Click drives the chain, each
// directly: the dispatcher's forward target is a counter and the chain's fallback a list of names,
// so the two stages are checked apart.
class NotifyClicksTest : public testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    testing::ResetUserContext();
  }
  void TearDown() override {
    // The dispatcher and the chain were built on the frame and its notification registry, so they
    // go first. The host is pumped after the frame is gone, and the user context is reset because
    // it is shared by the whole process and would carry strategies into the next test.
    dispatcher_.reset();
    chain_.reset();
    frame_.reset();
    host_.Pump();
    testing::ResetUserContext();
    HeadlessTest::TearDown();
  }
  static void AddStrategy(const StrategyInfoPtr& s) { testing::AddToUserContext(s); }
  // Erases the record but leaves the list row in place, which produces a row whose id no longer
  // has a strategy behind it. The lock is the context's own mutex.
  static void Forget(int32_t id) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->strategies.erase(id);
  }
  CMainFrame& Open() {
    MainFrameOptions options;
    options.settings = &settings_;
    options.pages = std::make_unique<RecordingPages>(calls_);
    options.market = std::make_unique<RecordingMarket>(calls_);
    options.clock = &clock_;
    options.push = push_;
    // Toasts are kept as the kind's number followed directly by the text, so kind 0 with text
    // "abc" is stored as "0abc".
    options.chrome.show_toast = [this](int kind, const std::string&, const std::string& text,
                                       std::optional<POINT>) {
      toasts_.push_back(std::to_string(kind) + text);
    };
    frame_ = std::make_unique<CMainFrame>(std::move(options));
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel")) << frame_->GetBuildError();
    if (fake_data_center_) {
      auto data = std::make_unique<FakeDataCenter>();
      // The frame's results own the fake; data_ is a plain pointer kept for filling it and is
      // valid while the frame lives. With fake_data_center_ false it stays null and the frame
      // keeps the data centre it opened with.
      data_ = data.get();
      frame_->results().SetDataCenter(std::move(data));
    }
    dispatcher_ = std::make_unique<MainNotifyDispatcher>(*frame_, frame_->notifications(),
                                                         [this](TNotifyUI&) { ++forwards_; });
    chain_ = std::make_unique<ClickChain>(*frame_, frame_->notifications(), [this](TNotifyUI& msg) {
      fallbacks_.push_back(msg.pSender != nullptr ? msg.pSender->GetName() : "");
    });
    // Comes last, since opening the window may already have called the recording pages and market
    // watch.
    calls_.log.clear();
    return *frame_;
  }
  CControlUI* Find(const std::string& name) { return frame_->paint_manager().FindControl(name); }
  // A control of the tree with that name (made when the layout lacks it).
  CControlUI* Named(const std::string& name) {
    // A control found in the layout is returned as it is. One made here is not put into the tree:
    // Find will not see it, it has no parent, and a second request for the same name makes another
    // one. Handlers get it as the sender, which is enough where they go by its name.
    if (CControlUI* found = Find(name)) return found;
    auto* button = new CButtonUI();
    button->SetName(name);
    extra_.push_back(std::unique_ptr<CControlUI>(button));
    return button;
  }
  COptionUI* NamedOption(const std::string& name) {
    // The cast also fails for a control of that name that is not an option, in which case a
    // separate option is made.
    if (auto* found = dynamic_cast<COptionUI*>(Find(name))) return found;
    auto* option = new COptionUI();
    option->SetName(name);
    extra_.push_back(std::unique_ptr<CControlUI>(option));
    return option;
  }
  // The three overview lists beside the backtest order list, when the layout lacks them.
  void AddOverviewLists() {
    // Needs the order list to be in the layout, as its parent is read without a test. The new
    // lists join the tree, so the load can find them by name, unlike the loose controls kept in
    // extra_.
    auto* parent = dynamic_cast<CContainerUI*>(Find("list_orders.backtest")->GetParent());
    ASSERT_NE(parent, nullptr);
    for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      if (Find(name) != nullptr) continue;
      auto* list = new CListUI();
      list->SetName(name);
      parent->Add(list);
    }
  }
  // Runs the dispatcher directly on the calling thread, so its effects can be checked as soon as
  // this returns. For a double click wparam is the row's index.
  void Notify(const std::string& type, CControlUI* sender, WPARAM wparam = 0) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.wParam = wparam;
    dispatcher_->Dispatch(msg);
  }
  // Goes straight to the chain without the dispatcher, so forwards_ is not touched by a click sent
  // this way.
  void Click(const std::string& name) {
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_CLICK;
    msg.pSender = Named(name);
    chain_->OnClick(msg);
  }
  // Selects the row of `id` in the list without a notification.
  CListUI* SelectRow(const char* list_name, int32_t id) {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    if (list == nullptr) return nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
      // A row is known by the text of its first cell, which holds the strategy id in decimal. When
      // no row matches, the selection is left alone and the list is still returned.
      if (row != nullptr && row->GetCount() > 0 && row->GetItemAt(0)->GetText() == std::to_string(id)) {
        list->SelectItem(i, false, false);
      }
    }
    return list;
  }
  // Takes a pointer to member so one helper can read any of the current ids, under the context's
  // mutex as the code that writes them may run elsewhere.
  int32_t ContextId(int32_t T_UserContext::*field) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    return (*context).*field;
  }

  // The settings, the push client and the calls are declared before the frame, which keeps
  // pointers or references to them; members are destroyed in reverse order, so they outlive it
  // even without TearDown.
  quorvel::app::testing::MemorySettingsStore settings_;
  std::shared_ptr<CMessagePushClient> push_ = std::make_shared<CMessagePushClient>(clock_);
  Calls calls_;
  FakeDataCenter* data_ = nullptr;
  bool fake_data_center_ = true;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<MainNotifyDispatcher> dispatcher_;
  std::unique_ptr<ClickChain> chain_;
  std::vector<std::unique_ptr<CControlUI>> extra_;
  std::vector<std::string> fallbacks_;
  std::vector<std::string> toasts_;
  int forwards_ = 0;
};

// ---------------------------------------------------------------- dispatch

TEST_F(NotifyClicksTest, EachNotificationIsForwardedOnceExceptTheFourStops) {
  AddStrategy(Strategy(5, kRunStockSelection));
  AddStrategy(Strategy(6, kRunResearch));
  Open();
  // Both lists get a selected row, so that the item clicks below differ by the list they come from
  // and not by whether a row is selected.
  SelectRow(kStockSelectionList, 5);
  SelectRow(kResearchList, 6);
  COptionUI* markers = NamedOption("bt.show.order.markers");
  ASSERT_NE(markers, nullptr);
  struct Case {
    const char* type;
    CControlUI* sender;
    bool menu_shown;
    int forwards;
  };
  // Two of the four stops are in this table: a row menu that was shown and the order marker
  // option. The other two, a registered pool list menu and a double click on the escrow list, have
  // tests of their own below.
  const Case cases[] = {
      {DUI_MSGTYPE_CLICK, Named("closebtn"), false, 1},
      {DUI_MSGTYPE_SCROLL, Named("label.stgylog.backtest"), false, 1},
      {DUI_MSGTYPE_MENU, Named(kLiveTradingList), false, 1},  // no row with an id: forwarded
      {DUI_MSGTYPE_MENU, Named(kLiveTradingList), true, 0},   // the menu showed: stop
      {DUI_MSGTYPE_RETURN, Named("ai_agent.input"), false, 1},
      {DUI_MSGTYPE_SELECTCHANGED, markers, false, 0},
      {DUI_MSGTYPE_SELECTCHANGED, Named("some.option"), false, 1},
      {DUI_MSGTYPE_ITEMCLICK, Find(kResearchList), false, 1},
      {DUI_MSGTYPE_ITEMCLICK, Find(kStockSelectionList), false, 1},
      {DUI_MSGTYPE_ITEMSELECT, Named("universe_list.backtest"), false, 1},
      {DUI_MSGTYPE_ITEMSELECT, Named("unlisted.list"), false, 1},
  };
  for (const Case& c : cases) {
    // The pages read this flag during the dispatch, so it has to be set before each Notify. The
    // counter starts again at zero for the same reason: each case checks its own forwards.
    calls_.row_menu_shown = c.menu_shown;
    forwards_ = 0;
    Notify(c.type, c.sender);
    EXPECT_EQ(forwards_, c.forwards) << c.type << " " << (c.sender ? c.sender->GetName() : "");
  }
  // "itemclick" selects on the stock-selection list only.
  EXPECT_EQ(ContextId(&T_UserContext::current_stockselection_id), 5);
  EXPECT_EQ(ContextId(&T_UserContext::current_research_id), 0);
  EXPECT_EQ(calls_.Count("quote_row:universe_list.backtest"), 1);
  EXPECT_EQ(calls_.Count("scroll"), 1);
}

// A pool list's right-click menu reaches the area that registered it; the
// live list's registration is its row menu, already tried.
TEST_F(NotifyClicksTest, RegisteredListMenusRunAndStop) {
  Open();
  int pool_menus = 0;
  int live_menus = 0;
  frame_->notifications().Register(DUI_MSGTYPE_MENU, "universe_list.papertrading",
                                   [&](TNotifyUI&) { ++pool_menus; });
  frame_->notifications().Register(DUI_MSGTYPE_MENU, kLiveTradingList, [&](TNotifyUI&) { ++live_menus; });
  calls_.row_menu_shown = false;
  forwards_ = 0;
  Notify(DUI_MSGTYPE_MENU, Named("universe_list.papertrading"));
  EXPECT_EQ(pool_menus, 1);
  EXPECT_EQ(forwards_, 0);
  Notify(DUI_MSGTYPE_MENU, Named(kLiveTradingList));
  EXPECT_EQ(live_menus, 0);
  EXPECT_EQ(forwards_, 1);
}

// Two charts of a grid view, as the market watch builds them.
void AddGridCharts(CMainFrame& frame) {
  // A chart needs both steps: adding it to the view puts it in the control tree, and AddChart
  // lists it in the frame's state, where the tests look. A failed ASSERT here leaves just this
  // helper, so the callers check the number of charts again.
  auto* view = dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("klinechartsview.stocks"));
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 2; ++i) {
    auto* chart = new CKLineCharts();
    view->Add(chart);
    frame.AddChart(chart);
  }
}

TEST_F(NotifyClicksTest, OrderMarkerOptionChangesEveryChartAndIsNotForwarded) {
  CMainFrame& frame = Open();
  COptionUI* markers = NamedOption("bt.show.order.markers");
  ASSERT_NE(markers, nullptr);
  AddGridCharts(frame);
  ASSERT_GE(frame.state().charts.size(), 2u);
  // The markers are switched on first, so that finding them off afterwards proves the notification
  // reached the charts.
  for (CKLineCharts* chart : frame.state().charts) chart->m_showMarkers[0] = true;
  markers->Selected(false, false);
  Notify(DUI_MSGTYPE_SELECTCHANGED, markers);
  EXPECT_EQ(forwards_, 0);
  for (CKLineCharts* chart : frame.state().charts) EXPECT_FALSE(chart->m_showMarkers[0]);
  EXPECT_FALSE(frame.state().show_order_markers);
}

TEST_F(NotifyClicksTest, ClickOnAGridChartMakesItActiveAndStillReachesTheChain) {
  CMainFrame& frame = Open();
  AddGridCharts(frame);
  ASSERT_GE(frame.state().charts.size(), 2u);
  CKLineCharts* chart = frame.state().charts[1];
  // The click turns this key into the frame's selected symbol. The highlight also moves to the
  // clicked chart, so chart 0 is checked to be without it.
  chart->m_symbolKey = "600519";
  frame.results().SetMultiSymbolMode(true);
  Notify(DUI_MSGTYPE_CLICK, chart);
  EXPECT_EQ(frame.state().active_chart_index, 1);
  EXPECT_EQ(frame.state().selected_symbol, "600519");
  EXPECT_TRUE(chart->m_highlighted);
  EXPECT_FALSE(frame.state().charts[0]->m_highlighted);
  EXPECT_EQ(calls_.Count("sync_indicators"), 1);
  EXPECT_EQ(forwards_, 1);
}

TEST_F(NotifyClicksTest, EscrowDoubleClickOpensTheEditorUnlessTheCursorIsOnAButton) {
  CMainFrame& frame = Open();
  auto* list = dynamic_cast<CListUI*>(Find("list.tradeescrow"));
  std::unique_ptr<CListUI> own;
  if (list == nullptr) {
    own = std::make_unique<CListUI>();
    own->SetName("list.tradeescrow");
    list = own.get();
  }
  // Built like a list row of the window, with the investor id in the first cell; the double click
  // has to turn "42" into the number 42.
  auto* row = new CListHBoxElementUI();
  auto* id = new CLabelUI();
  id->SetText("42");
  row->Add(id);
  list->Add(row);
  // A point outside the window, so no button lies under the cursor and the double click counts as
  // one on the row.
  host_.MouseMove(frame.GetHWND(), POINT{-50, -50});
  Notify(DUI_MSGTYPE_ITEMDBCLICK, list, list->GetCount() - 1);
  EXPECT_EQ(calls_.Count("edit_investor:42"), 1);
  // The cursor over a button (a row's start button, here the close button).
  CControlUI* button = Find("closebtn");
  ASSERT_NE(button, nullptr);
  // The button's rectangle is used for the cursor position right after, so the layout has to be
  // current.
  frame.paint_manager().UpdateLayout();
  const RECT rc = button->GetPos();
  host_.MouseMove(frame.GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
  // The same row is clicked again with the cursor over a button. The count of edits stays at 1,
  // yet the notification is still not forwarded: the stop does not depend on the editor opening.
  Notify(DUI_MSGTYPE_ITEMDBCLICK, list, list->GetCount() - 1);
  EXPECT_EQ(calls_.Count("edit_investor:42"), 1);
  EXPECT_EQ(forwards_, 0);
}

// ---------------------------------------------------------------- selection

TEST_F(NotifyClicksTest, LiveSelectionWritesKey13EvenWithoutARecord) {
  AddStrategy(Strategy(77, kRunLiveTrading));
  Open();
  SelectRow(kLiveTradingList, 77);
  // Done after the row was selected, so the list still yields id 77 while the context no longer
  // knows it. Key 13, the current live id and the badge must not depend on the record; the current
  // strategy id does and stays 0.
  Forget(77);
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kLiveTradingList));
  EXPECT_EQ(settings_.values[13], "77");
  EXPECT_EQ(ContextId(&T_UserContext::current_livetrading_id), 77);
  EXPECT_EQ(ContextId(&T_UserContext::current_strategy_id), 0);  // nothing after the record test
  EXPECT_EQ(calls_.Count("badge"), 1);
  EXPECT_EQ(forwards_, 1);
}

TEST_F(NotifyClicksTest, BacktestSelectionSubscribesItsStatusFirstAlsoOffItsPage) {
  AddStrategy(Strategy(9, kRunBacktest));
  CMainFrame& frame = Open();
  // Page 3 is the live page; a backtest is loaded in full on page 1. The selection therefore
  // switches the log channel and subscribes the status, but fills no orders and no report.
  frame.state().current_strategy_page = 3;
  SelectRow(kBacktestList, 9);
  bool subscribed_before = false;
  // The check has to run from within the switch. Looking after the dispatch would find the
  // subscription even if it had been made too late.
  calls_.on_log_channel = [&] {
    subscribed_before = frame.state().subscribed_channels.count("stgystatus.9") == 1;
  };
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
  EXPECT_TRUE(subscribed_before);
  EXPECT_EQ(ContextId(&T_UserContext::current_backtest_id), 9);
  EXPECT_EQ(calls_.log, (std::vector<std::string>{"log_channel:9"}));  // off its page: only the log channel
  // Twice: the window's channel set holds it once, so the push client counts one owner.
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
  EXPECT_EQ(frame.state().subscribed_channels.count("stgystatus.9"), 1u);
  EXPECT_EQ(push_->OwnersOf("stgystatus.9").size(), 1u);
}

TEST_F(NotifyClicksTest, PaperSelectionPostsTheLoadWithAWorkerAndLoadsAtOnceWithout) {
  AddStrategy(Strategy(12, kRunPaperTrading));
  CMainFrame& frame = Open();
  frame.state().current_strategy_page = 2;
  SelectRow(kPaperTradingList, 12);
  ASSERT_TRUE(frame.state().worker);
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kPaperTradingList));
  // The load itself leaves no entry here, since it went to the worker. An entry beginning with
  // "sync_load:" would mean the list was loaded on the calling thread.
  EXPECT_EQ(calls_.log, (std::vector<std::string>{"clear_universe:2", "log_channel:12"}));
  calls_.log.clear();
  // With the queue gone, the same selection loads through LoadStrategyDataSync before Notify
  // returns, and the log channel is not switched by this path.
  frame.state().worker.reset();
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kPaperTradingList));
  EXPECT_EQ(calls_.log,
            (std::vector<std::string>{"clear_universe:2", std::string("sync_load:") + kPaperTradingList}));
  EXPECT_EQ(forwards_, 2);
}

TEST_F(NotifyClicksTest, TodayIsWrittenIntoAllFourDates) {
  std::string a, b, c, d;
  GetTodayDateStrings(a, b, c, d);
  // Checks the form and that the four texts are equal, not the date itself, so the result does not
  // depend on the day of the run.
  EXPECT_TRUE(std::regex_match(a, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a, d);
}

// ---------------------------------------------------------------- backtest load

TEST_F(NotifyClicksTest, BacktestWithoutABalanceShowsTheSecondTextsAndAnUnreconciledCurve) {
  AddStrategy(Strategy(21, kRunBacktest));
  CMainFrame& frame = Open();
  frame.state().current_strategy_page = 1;
  data_->daily = {{"2024-01-02", 21, 50, 0, 1}};
  // Only the symbol is set, as the K-line view takes it from the first order when the universe
  // gives none.
  auto order = std::make_shared<Py_StrategyOrder>();
  order->symbol = "600000";
  data_->orders = {order};
  SelectRow(kBacktestList, 21);
  if (Find("list_left.backtest") == nullptr) {
    // Without the overview lists the load stops before the balance and the curve.
    Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
    // The stage stays set after the load has stopped, so it tells where it ended. The notification
    // is forwarded all the same.
    EXPECT_STREQ(zov::os::CrashStage(), "backtest.load.abort.overview_null");
    EXPECT_EQ(calls_.Count("report:21"), 0);
    EXPECT_EQ(forwards_, 1);
    AddOverviewLists();
    calls_.log.clear();
    forwards_ = 0;
  }
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
  EXPECT_EQ(forwards_, 1);
  // The pages build the report from no balance and the days as read.
  ASSERT_EQ(calls_.Count("report:21"), 1);
  EXPECT_EQ(calls_.report_balance, nullptr);
  EXPECT_EQ(calls_.pl_series.size(), 1u);
  // The steps name themselves while they run.
  EXPECT_EQ(calls_.stage_at["log_channel:21"], "backtest.ChangeSelectStrategyLogs");
  EXPECT_EQ(calls_.stage_at["order_row"], "backtest.AddOrder");
  EXPECT_EQ(calls_.stage_at["report:21"], "backtest.SetDailyPl");
  EXPECT_STREQ(zov::os::CrashStage(), "backtest.load.done");
  // No universe: the first order's symbol.
  EXPECT_EQ(calls_.Count("kline_view:klinechartsview.backtest:600000"), 1);
}

TEST_F(NotifyClicksTest, BacktestBalanceFillsTheOverviewAndTheKLineSymbolFallsBackToTheCode) {
  AddStrategy(Strategy(22, kRunBacktest, "set_universe(['000001.SZ'])"));
  CMainFrame& frame = Open();
  frame.state().current_strategy_page = 1;
  AddOverviewLists();
  data_->balance = std::make_shared<T_Balance>();
  // The balance has a profit of 1100 while the one day carries 1000. The load must pass both on as
  // they are: the series still has one entry below, so no day was added for the missing 100.
  data_->balance->init_cash = 0;
  data_->balance->profit = 1100;
  data_->daily = {{"2024-01-02", 22, 1000, 0, 0}};
  // There is no universe symbol and no order in this test, which leaves the code scan as the
  // source of the symbol.
  calls_.code_symbol = "000001";
  SelectRow(kBacktestList, 22);
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
  // The balance and the unreconciled days go to the pages, which end the curve at the profit.
  EXPECT_EQ(calls_.report_balance, data_->balance);
  ASSERT_EQ(calls_.pl_series.size(), 1u);
  EXPECT_EQ(calls_.pl_series[0].trade_day, "2024-01-02");
  EXPECT_EQ(calls_.Count("kline_view:klinechartsview.backtest:000001"), 1);
  // A code that names no symbol activates no view.
  calls_.log.clear();
  calls_.code_symbol.clear();
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
  // rfind with position 0 returns 0 exactly when the text begins with the prefix, so this rejects
  // a view activation for any view and any symbol.
  for (const std::string& call : calls_.log) EXPECT_NE(call.rfind("kline_view:", 0), 0u) << call;
}

TEST_F(NotifyClicksTest, SelectingABacktestStrategyFillsItsReportFromTheDataCentre) {
  sandbox::Sandbox box(sandbox::SandboxOptions::ForTests());
  ASSERT_TRUE(box.Start().ok());
  // The client is a process-wide instance. It is pointed at the sandbox and given a session before
  // the frame opens, so the frame's own data centre reads from there.
  CDataCenterClient::Instance()->Connect(box.Address("data_center"));
  quorvel::net::SetSessionToken(box.state().OpenSession(1001));
  // Asks for 3 orders and 4 trading days; the row count, the kept orders and the length of the
  // series below are checked against these two numbers.
  const int32_t id = testing::AddDemoBacktest(box, "演示回测", 3, 4);
  AddStrategy(Strategy(id, kRunBacktest));
  // Has to be cleared before Open, which is where the fake would be installed.
  fake_data_center_ = false;
  CMainFrame& frame = Open();
  frame.state().current_strategy_page = 1;
  AddOverviewLists();
  SelectRow(kBacktestList, id);
  Notify(DUI_MSGTYPE_ITEMSELECT, Find(kBacktestList));
  EXPECT_EQ(calls_.Count("order_row"), 3);
  EXPECT_EQ(frame.results().backtest().orders.size(), 3u);
  ASSERT_NE(calls_.report_balance, nullptr);
  EXPECT_DOUBLE_EQ(calls_.report_balance->init_cash, 1e6);
  EXPECT_DOUBLE_EQ(calls_.report_balance->equity, 1.1e6);
  EXPECT_DOUBLE_EQ(calls_.report_cash, 1e6);
  EXPECT_EQ(calls_.pl_series.size(), 4u);
  // The link and the token are global, so they are taken down before the sandbox stops and do not
  // reach the tests that follow.
  CDataCenterClient::Instance()->InstallLink(nullptr);
  quorvel::net::ClearSessionToken();
  box.Stop();
}

// ---------------------------------------------------------------- clicks

TEST_F(NotifyClicksTest, UnclaimedNamesReachTheKitAndMatchedOnesEndTheClick) {
  Open();
  Click("closebtn");
  // Absent from the expected fallbacks: the chain matches this name, and a match ends the click.
  Click("btn.build.code");
  Click("ai_agent.btn.send");  // no agent sessions: through to the kit
  EXPECT_EQ(fallbacks_, (std::vector<std::string>{"closebtn", "ai_agent.btn.send"}));
  frame_->state().agent_sessions = std::make_unique<ClaimingAgent>();
  Click("ai_agent.btn.send");
  // The size stays at 2: with sessions present the agent's true answer ends the click before the
  // kit sees it.
  EXPECT_EQ(fallbacks_.size(), 2u);
}

TEST_F(NotifyClicksTest, AreaRegistrationsRunAtTheirPlaceAndSlotsFillLater) {
  Open();
  int registered = 0;
  // Registered after the chain was built; the chain asks the same registry at click time, so later
  // registrations count too.
  frame_->notifications().Register(DUI_MSGTYPE_CLICK, "bt.copy.code", [&](TNotifyUI&) { ++registered; });
  frame_->notifications().Register(DUI_MSGTYPE_CLICK, "top.menu.elsewhere",
                                   [&](TNotifyUI&) { ++registered; });
  Click("bt.copy.code");
  Click("top.menu.elsewhere");
  EXPECT_EQ(registered, 2);
  int second = 0;
  // The handler's true return ends the click, which is why "x.second" does not show up among the
  // fallbacks at the end.
  EXPECT_TRUE(chain_->SetBlock(ClickChain::kSecondBlock,
                               {{ClickChain::Names({"x.second"}), [&](TNotifyUI&, const std::string&) {
                                   ++second;
                                   return true;
                                 }}}));
  // An index that is no fillable slot is refused with false.
  EXPECT_FALSE(chain_->SetBlock(4, {}));
  Click("x.second");
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(fallbacks_.empty());
}

TEST_F(NotifyClicksTest, ChainEntriesReadTheirTailsAndCallThePages) {
  Open();
  // The tail after the last dot is read as a number. 0, 7, "x" and an empty tail produce no call,
  // 3 gives "divisor:3". The refused names still end the click, as the empty fallback list shows.
  for (const char* name : {"te.order.position.0", "te.order.position.7", "te.order.position.x",
                           "te.order.position.", "te.order.position.3"}) {
    Click(name);
  }
  Click("bt.stop.code");
  Click("bt.backtest.code");
  EXPECT_EQ(calls_.log, (std::vector<std::string>{"divisor:3", "stop_backtest", "run_backtest"}));
  EXPECT_TRUE(fallbacks_.empty());
}

TEST_F(NotifyClicksTest, SkinPopupOpensOnTheStoredSkinAndBlackForAnUnknownOne) {
  Open();
  std::vector<int> opened;
  // The third slot is the skin popup. It gets the skin to show as current and a callback for the
  // choice; calling that at once plays a user who picks skin 2.
  chain_->SetDialogs({{}, {}, [&](CControlUI*, int skin, std::function<void(int)> apply) {
                        opened.push_back(skin);
                        apply(2);
                      }});
  settings_.values[9] = "7";
  Click("skinbtn");
  // Written again because the first popup's choice has already replaced the stored value with "2".
  // The popup should open on 1 here, and the final "2" comes from the second choice.
  settings_.values[9] = "1";
  Click("skinbtn.left");
  EXPECT_EQ(opened, (std::vector<int>{0, 1}));
  EXPECT_EQ(settings_.values[9], "2");  // the choice is stored without the chrome
}

TEST_F(NotifyClicksTest, ConfirmedSettingsAreReappliedAndTheLiveStepOnlyOnTheLivePage) {
  CMainFrame& frame = Open();
  int result = 0;
  // The second slot is the settings dialog. It reads result by reference, so the same dialog is
  // cancelled with 0 and confirmed with 1 further down.
  chain_->SetDialogs({{}, [&] { return result; }, {}});
  Click("settingsbtn");
  EXPECT_TRUE(calls_.log.empty());  // cancelled: nothing
  result = 1;
  settings_.values[9] = "7";
  // Page 1 is not the live page, so the clock mode is loaded but not asked for: "clock_on" is
  // missing from the expected calls. The unknown skin "7" ends as theme 0.
  frame.state().current_strategy_page = 1;
  Click("settingsbtn.left");
  EXPECT_EQ(calls_.log, (std::vector<std::string>{"load_clock", "list_colors", "pl_theme", "init_pages"}));
  EXPECT_EQ(quorvel::app::CurrentThemeIndex(), 0);
  calls_.log.clear();
  frame.state().current_strategy_page = 3;
  // A stored "0" under key 16 switches the order markers off, in the frame's state and in each
  // chart it holds.
  settings_.values[16] = "0";
  calls_.clock_mode = true;
  Click("settingsbtn");
  EXPECT_EQ(calls_.Count("clock_on"), 1);
  EXPECT_FALSE(frame.state().show_order_markers);
  for (CKLineCharts* chart : frame.state().charts) EXPECT_FALSE(chart->m_showMarkers[0]);
  // Checked when the layout has the label. With clock mode on, the live step hides it.
  if (CControlUI* time = Find("label.titlebar.time")) {
    EXPECT_FALSE(time->IsVisible());
  }
}

TEST_F(NotifyClicksTest, CreateDialogsReloadTheListOnlyWhereTheyShould) {
  CMainFrame& frame = Open();
  int result = 0;
  chain_->SetDialogs({[&](const std::string&) { return result; }, {}, {}});
  ASSERT_TRUE(frame.state().worker);
  // Tasks the click posts; a task still running from opening the window is not one of them.
  auto tasks = [&] { return frame.state().worker->TasksPosted(); };
  struct Case {
    const char* name;
    int result;
    int reloads;
    int init_windows;
  };
  // Columns are the dialog's result, the least number of reloads and the number of page wirings.
  // Research rebuilds and reloads even when cancelled, stock selection rebuilds in both cases but
  // reloads when confirmed, and live trading reloads when confirmed without rebuilding at once.
  const Case cases[] = {{"create.livetrading", 0, 0, 0},   {"create.livetrading", 1, 1, 0},
                        {"create.backtest", 1, 0, 1},      {"create.papertrading", 1, 0, 1},
                        {"create.research", 0, 1, 1},      {"create.stockselection", 0, 0, 1},
                        {"create.stockselection", 1, 1, 1}};
  for (const Case& c : cases) {
    result = c.result;
    calls_.log.clear();
    const uint64_t before = tasks();
    Click(c.name);
    const uint64_t posted = tasks() - before;
    EXPECT_GE(posted, static_cast<uint64_t>(c.reloads)) << c.name << " " << c.result;
    // The number of posted tasks is otherwise a lower bound. An exact zero is demanded where the
    // click should neither reload nor rebuild.
    if (c.reloads == 0 && c.init_windows == 0) {
      EXPECT_EQ(posted, 0u) << c.name;
    }
    EXPECT_EQ(calls_.Count("init_window"), c.init_windows) << c.name << " " << c.result;
  }
}

// Each list has its create and reload buttons above it; a created strategy
// is listed and selected by the rebuild that first shows it.
TEST_F(NotifyClicksTest, CreateButtonsSitWithTheirListsAndSelectTheNewStrategy) {
  struct Place {
    const char* create;
    const char* refresh;
    const char* list;
  };
  const Place places[] = {{"create.research", "rs.strategylist.refresh", kResearchList},
                          {"create.backtest", "bt.strategylist.refresh", kBacktestList},
                          {"create.papertrading", "pt.strategylist.refresh", kPaperTradingList},
                          {"create.livetrading", "lt.strategylist.refresh", kLiveTradingList},
                          {"create.stockselection", "ss.strategylist.refresh", kStockSelectionList},
                          {"btn.create.tradeescrow", "te.investorlist.refresh", "list.tradeescrow"}};
  // Strategies 11 and 31 exist before the window opens, so the ones created later, 12 and 32, have
  // to be told apart from rows already listed.
  AddStrategy(Strategy(11, kRunBacktest));
  AddStrategy(Strategy(31, kRunLiveTrading));
  CMainFrame& frame = Open();
  for (const Place& place : places) {
    auto* button = dynamic_cast<CButtonUI*>(Find(place.create));
    CControlUI* list = Find(place.list);
    ASSERT_NE(button, nullptr) << place.create;
    ASSERT_NE(list, nullptr) << place.list;
    EXPECT_EQ(button->GetText(), "新建") << place.create;
    EXPECT_FALSE(button->GetToolTip().empty()) << place.create;
    // In the bar right above the list, beside its reload button.
    ASSERT_NE(button->GetParent(), nullptr);
    // The button's parent is the bar; the bar and the list must share one container for the bar to
    // belong to that list.
    EXPECT_EQ(button->GetParent()->GetParent(), list->GetParent()) << place.create;
    CControlUI* refresh = Find(place.refresh);
    ASSERT_NE(refresh, nullptr) << place.refresh;
    EXPECT_EQ(refresh->GetParent(), button->GetParent()) << place.refresh;
  }
  // Reads the id text of the current row, or an empty text when the list or the row is missing, so
  // a comparison simply fails instead of reading through null.
  auto selected = [&](const char* list_name) -> std::string {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    auto* row = list != nullptr ? dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel())) : nullptr;
    return row != nullptr && row->GetCount() > 0 ? row->GetItemAt(0)->GetText() : "";
  };
  // A backtest strategy: the dialog lists it itself, the rebuild selects it.
  int result = 1;
  int32_t next_id = 12;
  int32_t next_type = kRunBacktest;
  // The first slot is the create dialog. On result 1 it puts the new strategy into the user
  // context before returning, so a rebuild that follows the dialog already finds it.
  chain_->SetDialogs({[&](const std::string&) {
                        if (result == 1) AddStrategy(Strategy(next_id, next_type));
                        return result;
                      },
                      {},
                      {}});
  Click("create.backtest");
  EXPECT_EQ(selected(kBacktestList), "12");
  EXPECT_EQ(ContextId(&T_UserContext::current_backtest_id), 12);
  // Cancelled: the selection stays.
  result = 2;
  Click("create.backtest");
  EXPECT_EQ(selected(kBacktestList), "12");
  // A live strategy is listed by the posted reload: selected when that rebuild comes.
  result = 1;
  next_id = 32;
  next_type = kRunLiveTrading;
  Click("create.livetrading");
  // The live click posts a reload and rebuilds nothing yet, so the new row is not selected at this
  // point although the context already holds strategy 32.
  EXPECT_NE(selected(kLiveTradingList), "32");
  frame.InitWindow();  // what the reload's result does
  EXPECT_EQ(selected(kLiveTradingList), "32");
  // The watch is dropped by the rebuild that found the new strategy. If it stayed, a later rebuild
  // could move the selection away from what the user picked since.
  EXPECT_FALSE(frame.state().new_strategy_watch);  // once: later rebuilds select nothing new
  // The reload button asks the centre again.
  const uint64_t before = frame.state().worker->TasksPosted();
  Click("lt.strategylist.refresh");
  EXPECT_GE(frame.state().worker->TasksPosted(), before + 1);
}

TEST_F(NotifyClicksTest, RiseAndFallSwapOnlyForValueOneAndScreenPointsNeedAControl) {
  for (int value : {0, 1, 2, -1}) {
    // A fresh palette for each value, because a swap changes the palette in place and would upset
    // the next round's starting colours.
    quorvel::app::ThemePalette palette;
    quorvel::app::InitBlackThemePalette(palette);
    const auto rise = palette.riseText;
    const auto fall = palette.fallText;
    SwapRiseFallColors(value, palette);
    EXPECT_EQ(palette.riseText, value == 1 ? fall : rise) << value;
    EXPECT_EQ(palette.fallText, value == 1 ? rise : fall) << value;
  }
  CMainFrame& frame = Open();
  frame.paint_manager().UpdateLayout();
  // A recognisable start value: after the call with a null control it must still be there, which
  // shows that the refusal does not write to the point.
  POINT point{-7, -7};
  EXPECT_FALSE(GetControlScreenPos(nullptr, frame.paint_manager(), point));
  EXPECT_EQ(point.x, -7);
  CControlUI* close = Find("closebtn");
  ASSERT_TRUE(GetControlScreenPos(close, frame.paint_manager(), point));
  // The control's position is relative to the window's client area, so the expected point is its
  // top left corner moved to screen coordinates.
  const POINT expected = frame.ClientToScreen(POINT{close->GetPos().left, close->GetPos().top});
  EXPECT_EQ(point.x, expected.x);
  EXPECT_EQ(point.y, expected.y);
}

// ---------------------------------------------------------------- voice

TEST_F(NotifyClicksTest, HotTopicVoiceSpeaksAtMost120PiecesAnd5000Bytes) {
  CMainFrame& frame = Open();
  frame.state().voice = std::make_unique<RecordingVoice>(calls_);
  // 130 pieces of 30 bytes: the first 120 make 3600 bytes, below 5000, so here the limit on the
  // number of pieces is the one that cuts.
  calls_.voice_pieces.assign(130, std::string(30, 'a'));
  Click("ss.logic.tts.toggle");
  EXPECT_EQ(calls_.log, (std::vector<std::string>{"enqueue:120:replace", "resume"}));
  EXPECT_EQ(settings_.values[20], "1");
  calls_.log.clear();
  // 600 bytes each: eight pieces make 4800 and a ninth would make 5400, so the byte limit cuts at
  // 8, long before the limit of 120 pieces.
  calls_.voice_pieces.assign(10, std::string(600, 'b'));
  EXPECT_EQ(chain_->CollectHotTopicVoiceTexts().size(), 8u);
  // Playing: the toggle pauses.
  frame.state().voice_state = 1;
  Click("ss.logic.tts.toggle");
  EXPECT_EQ(calls_.log, (std::vector<std::string>{"pause"}));
  EXPECT_EQ(settings_.values[20], "0");
  // Nothing to say: a toast and no change.
  frame.state().voice_state = 2;
  // With no pieces the toggle must leave the announcer alone; the log stays empty and the toast of
  // kind 0 is the visible effect.
  calls_.voice_pieces.clear();
  calls_.log.clear();
  Click("ss.logic.tts.toggle");
  EXPECT_TRUE(calls_.log.empty());
  EXPECT_EQ(toasts_, (std::vector<std::string>{"0暂无可播报的题材逻辑文本"}));
  // Without an announcer nothing happens.
  frame.state().voice.reset();
  Click("ss.logic.tts.toggle");
  // Still the one toast from before: without an announcer the click ends ahead of the check for
  // empty texts.
  EXPECT_EQ(toasts_.size(), 1u);
}

}  // namespace
}  // namespace quorvel::mainframe
