// The main window headless: restored pages, strategy lists, re-running
// InitWindow, posted-message and timer dispatch, live ticks and the UI tick.

#include "mainframe/main_frame.h"

#include <filesystem>
#include <map>

#include "app/shell/cef_control_ui.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/services/dui_event_bus.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "mainframe/ticks/live_tick_handler.h"
#include "mainframe/ticks/ui_tick_refresher.h"
#include "mainframe/worker/worker_task_queue.h"
#include "mainframe_test_support.h"
#include "net/login_settings.h"
#include "net/user_context.h"
#include "strategy/window_poster.h"
#include "zov/browser/editor_scripts.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::mainframe {

using quorvel::net::ISettingsStore;
using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;
using quorvel::net::StrategyInfoPtr;

namespace {

using namespace zov::uikit;

// Settings kept in a map that tests fill before Open and change while the window is up. A missing
// key reads as an empty string, just like a stored empty value, and writes always succeed.
class MemorySettings final : public ISettingsStore {
 public:
  std::string ReadValue(int key) override {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  bool SetValue(int key, const std::string& value, const std::string&) override {
    values[key] = value;
    return true;
  }
  std::map<int, std::string> values;
};

// Held by the fixture and not by the pages object, because that object is moved into the window
// and the test still has to read the calls.
struct PagesRecord {
  int run_mode_badges = 0;
  std::vector<int32_t> log_channels;
  std::vector<ILiveTradingDetachWindow*> forgotten_windows;
};

class RecordingPages final : public testing::MockStrategyPages {
 public:
  // Keeps a reference, so the record must outlive the window that owns this object.
  explicit RecordingPages(PagesRecord& record) : record_(record) {}
  void UpdateRunModeBadge() override { ++record_.run_mode_badges; }
  void SwitchStrategyLogChannel(int32_t id) override { record_.log_channels.push_back(id); }
  void ForgetLiveTradingDetachWindow(ILiveTradingDetachWindow* window) override {
    record_.forgotten_windows.push_back(window);
  }

 private:
  PagesRecord& record_;
};

struct MarketRecord {
  std::vector<std::string> news_loads;
  std::vector<int64_t> tick_list_times;
  // Both kinds of switch share one list, so a test can check their order relative to each other.
  std::vector<std::string> page_switches;  // "top 6", "strategy 1", …
};

class RecordingMarket final : public IMarketWatchController {
 public:
  explicit RecordingMarket(MarketRecord& record) : record_(record) {}
  void LoadNewsForSymbol(const std::string& symbol) override { record_.news_loads.push_back(symbol); }
  // Ignores which list is written and keeps the tick's time, so a tick added to two lists would
  // appear here twice.
  void AppendTickListRow(CListUI*, const T_TickData& tick) override {
    record_.tick_list_times.push_back(tick.timestamp);
  }
  void OnTopPageSwitched(int page) override {
    record_.page_switches.push_back("top " + std::to_string(page));
  }
  void OnStrategyPageSwitched(int page) override {
    record_.page_switches.push_back("strategy " + std::to_string(page));
  }

 private:
  MarketRecord& record_;
};

// The default amounts are a 10% gain, (110000 - 100000) / 100000. The code text carries the id,
// which lets a test tell whose code an editor holds.
StrategyInfoPtr MakeStrategy(int32_t id, int32_t run_type, double init_cash = 100000, double assets = 110000,
                             int32_t running = 0) {
  auto s = std::make_shared<T_StrategyInfo>();
  s->strategy_id = id;
  s->run_type = run_type;
  s->name = "策略" + std::to_string(id);
  s->init_cash = init_cash;
  s->total_assets = assets;
  s->run_status = running;
  s->python_code = "# code " + std::to_string(id);
  return s;
}

// Counts its live copies, so a test sees records freed.
struct CountedRecord {
  // Copies would not be counted, so make records with make_unique and pass the pointer on.
  static inline int alive = 0;
  CountedRecord() { ++alive; }
  ~CountedRecord() { --alive; }
};

class MainFrameTest : public testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The user context is a shared instance, so strategies left by an earlier test would show up
    // in this one's lists.
    ResetContext();
  }
  void TearDown() override {
    // The window goes first, while the context it works with is still filled. Pump then handles
    // what is left in the queue, and only after that is the context emptied.
    frame_.reset();
    host_.Pump();
    ResetContext();
    HeadlessTest::TearDown();
  }
  // Clears the selection but keeps the strategies, so a loop can open several windows on the same
  // set. Takes the context's mutex itself, so don't call it with that lock held.
  static void ResetContextIds() {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_strategy_id = context->current_livetrading_id = 0;
  }
  static void ResetContext() { testing::ResetUserContext(); }
  void AddToContext(const StrategyInfoPtr& s) { testing::AddToUserContext(s); }
  // Opens the window with the fixture's recorders, settings and clock. Fill the context and the
  // settings before calling this, because both are read while the window is built. A test that
  // opens several windows must reset frame_ between them: the assignment below constructs the new
  // window before it destroys the old one.
  CMainFrame& Open() {
    MainFrameOptions options;
    // Settings and clock are lent as plain pointers, and the fixture keeps them. Pages and market
    // are handed over.
    options.settings = &settings_;
    options.pages = std::make_unique<RecordingPages>(pages_);
    options.market = std::make_unique<RecordingMarket>(market_);
    options.clock = &clock_;
    frame_ = std::make_unique<CMainFrame>(std::move(options));
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel量化交易终端")) << frame_->GetBuildError();
    return *frame_;
  }
  // Callers pass the result to dynamic_cast, which gives null for a null pointer, so one check
  // covers both a missing control and one of another type.
  CControlUI* Find(const char* name) { return frame_->paint_manager().FindControl(name); }
  // A row of five cells in the market watch's universe list, the quote row of `symbol`.
  CListHBoxElementUI* AddUniverseRow(CMainFrame& frame, const char* symbol) {
    auto* list = dynamic_cast<CListUI*>(Find("universe_list.stocks"));
    if (list == nullptr) return nullptr;
    auto* row = new CListHBoxElementUI();
    for (int i = 0; i < 5; ++i) row->Add(new CLabelUI());
    // The row has to be registered twice: in the list, which shows it, and in the row table, where
    // it is looked up by symbol. The tests read the price from cell 3 and the percent change from
    // cell 4.
    list->Add(row);
    frame.RowTable("universe_list.stocks", QuoteListKind::kUniverse).Set(symbol, row);
    return row;
  }
  bool Selected(const char* name) {
    auto* option = dynamic_cast<COptionUI*>(Find(name));
    // A missing option reads as not selected.
    return option != nullptr && option->IsSelected();
  }
  int TabIndex(const char* name) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(name));
    // -1 cannot be mistaken for a page, since the pages count from 0.
    return tabs == nullptr ? -1 : tabs->GetCurSel();
  }
  std::vector<std::string> FirstCells(const char* list_name) {
    std::vector<std::string> out;
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    if (list == nullptr) return out;
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
      // A row without cells still adds an empty string, so the size of the result equals the
      // number of rows.
      out.push_back(row != nullptr && row->GetCount() > 0 ? row->GetItemAt(0)->GetText() : "");
    }
    return out;
  }
  // Takes the window's own posting route, so Open must have run. The tick is only queued here and
  // is handled in a later Pump.
  void PostTick(const T_TickData& tick) {
    frame_->Posters()->Post(kMsgLiveTick, std::make_unique<quorvel::strategy::Posted<T_TickData>>(tick));
  }
  static T_TickData Tick(const std::string& symbol, int64_t ms, float price, int32_t volume_delta = 100) {
    T_TickData t;
    t.symbol = symbol;
    t.timestamp = ms;
    t.price = price;
    // Derived from the milliseconds within the second: a tick at 900 ms has volume 1900, one on a
    // whole second has 1000. Whether a tick traded is told by volume_delta, which a test sets to 0
    // for a tick without a trade.
    t.volume = 1000 + static_cast<int32_t>(ms % 1000);
    t.volume_delta = volume_delta;
    // A previous close of 10 keeps percentages easy to check: a price of 10.5 is +5.00%.
    t.pre_close = 10;
    t.bid_levels = t.ask_levels = 1;
    t.bid_price[0] = price - 0.01f;
    t.ask_price[0] = price + 0.01f;
    return t;
  }

  // The settings and both records are declared before frame_ because members are destroyed in
  // reverse order and the window still refers to them.
  MemorySettings settings_;
  PagesRecord pages_;
  MarketRecord market_;
  std::unique_ptr<CMainFrame> frame_;
  // Not owned: each entry points at a view handed to its creator, so the list is cleared once the
  // window is gone.
  std::vector<zov::browser::FakeWebView*> views_;
};

TEST_F(MainFrameTest, PagesAreRestoredFromTheSettings) {
  struct Row {
    const char* name;
    std::map<int, std::string> keys;
    int top_page;
    int strategy_page;
    int split_layout;
    const char* selected_top;  // null: no top-menu option selected
  };
  // Key 7 holds the top page, key 6 the strategy page and key 11 the split layout. The stored top
  // page is not always the tab index: "8" opens tab 5, while "6" opens tab 6. A layout of 25 or
  // "abc" falls back to 7, and the leading space in " 12" is accepted.
  const Row rows[] = {
      {"nothing stored", {}, 0, 0, 7, nullptr},
      {"API page opens the market watch", {{7, "8"}}, 5, 0, 7, "top.menu.zndp"},
      {"strategy page", {{7, "6"}, {6, "3"}}, 6, 3, 7, "top.menu.strategy"},
      {"layout out of range", {{11, "25"}}, 0, 0, 7, nullptr},
      {"layout not a number", {{11, "abc"}}, 0, 0, 7, nullptr},
      {"layout kept", {{11, " 12"}}, 0, 0, 12, nullptr},
  };
  const char* top_options[] = {"top.menu.my",   "top.menu.market",   "top.menu.quantstocks",
                               "top.menu.zndp", "top.menu.strategy", "top.menu.stockselection"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Must come before Open, which restores the pages from these values. Assigning the whole map
    // also drops the keys of the previous row.
    settings_.values = row.keys;
    CMainFrame& frame = Open();
    EXPECT_EQ(frame.state().current_top_page, row.top_page);
    EXPECT_EQ(TabIndex("tablayout.top.menu"), row.top_page);
    EXPECT_EQ(frame.state().current_strategy_page, row.strategy_page);
    EXPECT_EQ(TabIndex("tablayout.strategy.menu"), row.strategy_page);
    EXPECT_EQ(frame.state().split_layout_index, row.split_layout);
    EXPECT_TRUE(Selected("zndp.menu.stocks.a"));
    // Each option is checked both ways: the expected one must be selected and the others must not.
    // With a null selected_top, all six must be unselected.
    for (const char* option : top_options) {
      EXPECT_EQ(Selected(option), row.selected_top != nullptr && std::string(option) == row.selected_top)
          << option;
    }
    EXPECT_TRUE(frame.state().timers_running);
    // Destroys this row's window before the next one is built, then drains the messages it left.
    frame_.reset();
    host_.Pump();
  }
}

TEST_F(MainFrameTest, StrategyListsShowEachListedStrategyOnceAndLiveByDescendingId) {
  AddToContext(MakeStrategy(3, kRunLiveTrading));
  // Initial cash 0 tests the return cell, and status 1 makes this the only running live strategy.
  AddToContext(MakeStrategy(12, kRunLiveTrading, 0, 5000, 1));
  AddToContext(MakeStrategy(7, kRunLiveTrading, 100000, 90000));
  AddToContext(MakeStrategy(21, kRunResearch));
  AddToContext(MakeStrategy(22, kRunBacktest));
  AddToContext(MakeStrategy(23, kRunPaperTrading, 100000, 100000, 1));
  AddToContext(MakeStrategy(24, kRunStockSelection));
  auto hidden = MakeStrategy(25, kRunResearch);
  // Stays in the context but must not appear in the research list below.
  hidden->listed = 0;
  AddToContext(hidden);
  CMainFrame& frame = Open();
  // Added as 3, 12, 7 and shown by descending id.
  EXPECT_EQ(FirstCells(kLiveTradingList), (std::vector<std::string>{"12", "7", "3"}));
  EXPECT_EQ(FirstCells(kResearchList), (std::vector<std::string>{"21"}));
  EXPECT_EQ(FirstCells(kBacktestList), (std::vector<std::string>{"22"}));
  EXPECT_EQ(FirstCells(kPaperTradingList), (std::vector<std::string>{"23"}));
  EXPECT_EQ(FirstCells(kStockSelectionList), (std::vector<std::string>{"24"}));
  {
    auto context = T_UserContext::Instance();
    // The context's lists and row pointers are read under its mutex. The block ends the lock
    // before InitWindow runs again below.
    std::lock_guard lock(context->mutex);
    // Sorting for display must work on a copy: 3 was added first and is still first here.
    EXPECT_EQ(context->livetrading_strategies.front()->strategy_id, 3) << "the context keeps its own order";
    // The strategy keeps an untyped pointer to the cell that shows its return, and the cast must
    // name the control's base type.
    auto* returns = static_cast<CControlUI*>(context->strategies[12]->row_extra);
    ASSERT_NE(returns, nullptr);
    // With no initial cash there is nothing to divide by, so the cell shows dashes and not a
    // number.
    EXPECT_EQ(returns->GetText(), "--") << "initial cash 0";
    // (90000 - 100000) / 100000 is -10.00%.
    EXPECT_EQ(static_cast<CControlUI*>(context->strategies[7]->row_extra)->GetText(), "-10.00%");
    auto* button = static_cast<CControlUI*>(context->strategies[12]->row_start_button);
    // The button's name follows the run state: strategy 12 is running, so its button offers stop.
    EXPECT_EQ(button->GetName(), "btn.strategy.stop");
  }
  // Every live strategy gets a status channel, and the running one, 12, a balance channel as well.
  // Stock selection 24 gets a status channel. Paper trading 23 gets none, although it is running.
  EXPECT_EQ(frame.state().subscribed_channels,
            (std::set<std::string>{"stgystatus.3", "stgystatus.7", "stgystatus.12", "stgybalance.12",
                                   "stgystatus.24"}));

  WorkerTaskQueue* queue = frame.state().worker.get();
  auto* bus = frame.state().event_bus.get();
  // A second run must rebuild the lists without doubling their rows and must keep the worker queue
  // and the bus. Replacing those would leave g_workerTaskQueue, and anyone who kept a pointer to
  // either, with a dead object.
  frame.InitWindow();
  EXPECT_EQ(frame.state().worker.get(), queue);
  EXPECT_EQ(frame.state().event_bus.get(), bus);
  EXPECT_EQ(g_workerTaskQueue, queue);
  EXPECT_EQ(FirstCells(kLiveTradingList), (std::vector<std::string>{"12", "7", "3"}));
  EXPECT_EQ(FirstCells(kResearchList).size(), 1u);
}

// A row shows its strategy's id once: "5008 v5 MA stock", never "5008 5008 v5 MA stock".
TEST_F(MainFrameTest, EachStrategyRowShowsItsIdOnce) {
  const std::pair<int32_t, const char*> rows[] = {{5008, kResearchList},
                                                  {5009, kBacktestList},
                                                  {5010, kPaperTradingList},
                                                  {5011, kLiveTradingList},
                                                  {5012, kStockSelectionList}};
  // Paired with rows by index, so both arrays must keep the same order.
  const int32_t types[] = {kRunResearch, kRunBacktest, kRunPaperTrading, kRunLiveTrading, kRunStockSelection};
  for (size_t i = 0; i < std::size(rows); ++i) AddToContext(MakeStrategy(rows[i].first, types[i]));
  Open();
  for (const auto& [id, list_name] : rows) {
    SCOPED_TRACE(list_name);
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    ASSERT_NE(list, nullptr);
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetItemAt(0)->GetText(), std::to_string(id));
    int shown = 0;
    for (int cell = 0; cell < row->GetCount(); ++cell) {
      // Counts visible cells whose whole text is the id. The name cell reads "策略5008", which
      // contains the id but does not equal it. A hidden cell may hold the id without failing the
      // test.
      if (row->GetItemAt(cell)->IsVisible() && row->GetItemAt(cell)->GetText() == std::to_string(id)) ++shown;
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(MainFrameTest, SavedLiveStrategyIsSelectedOnlyWhenARowShowsIt) {
  // Must be installed before Open, so that a web view created at any time in the window's life is
  // a fake one.
  quorvel::app::SetWebViewFactory([this](HWND) {
    auto view = std::make_unique<zov::browser::FakeWebView>();
    views_.push_back(view.get());
    return view;
  });
  AddToContext(MakeStrategy(3, kRunLiveTrading));
  AddToContext(MakeStrategy(7, kRunLiveTrading));
  struct Row {
    const char* saved;
    int32_t expected_current;
  };
  // A saved id with a row, one that matches no strategy, and nothing saved. The last two must
  // leave both current ids at 0.
  for (const Row& row : {Row{"7", 7}, Row{"99", 0}, Row{"", 0}}) {
    SCOPED_TRACE(row.saved);
    // Without this, the 7 selected in the first round would still be in the context and the later
    // rounds would fail.
    ResetContextIds();
    pages_ = {};
    settings_.values = {{13, row.saved}};
    CMainFrame& frame = Open();
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    EXPECT_EQ(context->current_livetrading_id, row.expected_current);
    EXPECT_EQ(context->current_strategy_id, row.expected_current);
    if (row.expected_current != 0) {
      // Exactly one entry: the log is switched to the restored strategy once, not once per list or
      // row.
      EXPECT_EQ(pages_.log_channels, (std::vector<int32_t>{row.expected_current}));
      // The live page is not shown: its editor has no web view yet and holds
      // the strategy's code for when it shows.
      auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find("pyeditor.livetrading"));
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->web_view(), nullptr);
      std::vector<std::string> held;
      // No Pump follows, so without a web view the editor has to answer from the text it holds
      // before FetchCode returns.
      editor->FetchCode([&](const std::string& code) { held.push_back(code); });
      EXPECT_EQ(held, std::vector<std::string>{"# code 7"}) << "the live editor holds the strategy's code";
    } else {
      EXPECT_TRUE(pages_.log_channels.empty());
    }
    (void)frame;
    frame_.reset();
    views_.clear();
  }
  // The factory captures this fixture, so it must not stay installed after the test.
  quorvel::app::SetWebViewFactory(nullptr);
}

TEST_F(MainFrameTest, PostedNumbersWithoutHandlersChangeNothingAndFreeTheirRecords) {
  CMainFrame& frame = Open();
  const HWND hwnd = frame.GetHWND();
  for (UINT number : {WM_USER + 102, WM_USER + 103, WM_USER + 108, WM_USER + 109, WM_USER + 112,
                      WM_USER + 115, WM_USER + 121, WM_USER + 140}) {
    SCOPED_TRACE(number);
    // Posting hands the record to the queue: it stays alive until the message is handled and is
    // freed even though nothing handles that number.
    EXPECT_TRUE(PostMessage(hwnd, number, 0, std::make_unique<CountedRecord>()));
    EXPECT_EQ(CountedRecord::alive, 1);
    host_.Pump();
    EXPECT_EQ(CountedRecord::alive, 0);
    // The same number sent without a record must be accepted too and return 0.
    EXPECT_EQ(SendMessage(hwnd, number, 0, 0), 0);
  }
  // A timer id with no work behind it is ignored in the same way.
  EXPECT_EQ(SendMessage(hwnd, WM_TIMER, 5, 0), 0);
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  EXPECT_TRUE(frame.state().ticks.latestTicks().empty());
  // Records still queued when the window closes are freed with the queue.
  PostMessage(hwnd, WM_USER + 113, 0, std::make_unique<CountedRecord>());
  // Close and destruction come before the Pump on purpose: the records must be freed although the
  // window they were sent to no longer exists.
  PostMessage(hwnd, WM_USER + 101, 0, std::make_unique<CountedRecord>());
  frame.Close();
  frame_.reset();
  host_.Pump();
  EXPECT_EQ(CountedRecord::alive, 0);
}

TEST_F(MainFrameTest, ServiceResultShowsAWarningOnlyForAFailureWithText) {
  CMainFrame& frame = Open();
  struct Row {
    bool ok;
    const char* message;
    bool box;
  };
  for (const Row& row : {Row{false, "策略不存在", true}, Row{false, "", false}, Row{true, "done", false}}) {
    // Made anew for each row because posting moves it away.
    auto result = std::make_unique<GrpcBoolResult>();
    result->ok = row.ok;
    result->message = row.message;
    PostMessage(frame.GetHWND(), kMsgServiceResult, 0, std::move(result));
  }
  auto notice = std::make_unique<quorvel::launcher::LocalGatewayNotice>();
  notice->message = "网关停止失败";
  // This overload takes no message number, unlike the results posted above.
  frame.Posters()->Post(std::move(notice));
  host_.Pump();
  // One box from the three results, the failure with a text, plus one for the notice. They appear
  // in the order they were posted.
  ASSERT_EQ(dialogs_.message_boxes().size(), 2u);
  EXPECT_EQ(dialogs_.message_boxes()[0].text, "策略不存在");
  EXPECT_EQ(dialogs_.message_boxes()[1].text, "网关停止失败");
}

TEST_F(MainFrameTest, NewsReloadsFiftyFiveSecondsAfterTheLastLoad) {
  CMainFrame& frame = Open();
  const HWND hwnd = frame.GetHWND();
  // Sent and not posted, so the handler has finished when the call returns and no Pump is needed.
  SendMessage(hwnd, WM_TIMER, kTimerPoolReload, 0);
  EXPECT_TRUE(market_.news_loads.empty()) << "no symbol: nothing";
  frame.state().selected_symbol = "sh600519";
  SendMessage(hwnd, WM_TIMER, kTimerPoolReload, 0);
  // The first load with a symbol is immediate, since there is no earlier load to wait for.
  EXPECT_EQ(market_.news_loads.size(), 1u);
  clock_.Advance(50'000);
  SendMessage(hwnd, WM_TIMER, kTimerPoolReload, 0);
  // 50 s is less than 55 s, so this timer does nothing. It must not restart the wait either, or
  // the load 5 s later would not happen.
  EXPECT_EQ(market_.news_loads.size(), 1u);
  clock_.Advance(5'000);
  SendMessage(hwnd, WM_TIMER, kTimerPoolReload, 0);
  // 50 s + 5 s is exactly 55 s, which is already enough: the limit is inclusive.
  EXPECT_EQ(market_.news_loads, (std::vector<std::string>{"sh600519", "sh600519"}));
}

TEST_F(MainFrameTest, LiveTicksFillTheTablesAndSkipTheBacktestPage) {
  CMainFrame& frame = Open();
  // Opening the window also reports page switches, and they would mix with the ones checked below.
  market_.page_switches.clear();  // the stored pages the window restored
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(1);
  PostTick(Tick("sh600519", 1'700'000'000'000, 1500));
  host_.Pump();
  EXPECT_TRUE(frame.state().ticks.latestTicks().empty()) << "a live tick on the backtest page";
  // A local run's replay moves the backtest chart only: the live tables never hold it.
  T_TickData replay = Tick("sh601318", 1'690'000'000'000, 48);
  replay.is_backtest = true;
  PostTick(replay);
  host_.Pump();
  EXPECT_TRUE(frame.state().ticks.latestTicks().empty()) << "a replay tick in the live tables";
  // An unseen symbol has no history at all, so the lookup gives null and not an empty list.
  EXPECT_EQ(frame.state().ticks.History("sh601318"), nullptr);

  frame.SwitchStrategyPage(3);
  // The market watch follows every page switch, after the page is stored.
  EXPECT_EQ(market_.page_switches, (std::vector<std::string>{"top 6", "strategy 1", "strategy 3"}));
  EXPECT_EQ(frame.state().current_strategy_page, 3);
  // One tick more than the history holds. Prices run from 1500 to 1530, one second apart.
  for (int i = 0; i < 31; ++i) PostTick(Tick("sh600519", 1'700'000'000'000 + i * 1000, 1500 + i));
  host_.Pump();
  const auto* history = frame.state().ticks.History("sh600519");
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->size(), 30u);
  // The oldest tick, at second 0, has been dropped, so the history now starts at second 1 and
  // still ends with price 1530.
  EXPECT_EQ(history->front()->timestamp, 1'700'000'001'000);
  EXPECT_EQ(frame.state().ticks.Latest("sh600519")->price, 1530);
  const HandicapQuote* quote = frame.state().ticks.Handicap("sh600519");
  ASSERT_NE(quote, nullptr);
  EXPECT_DOUBLE_EQ(quote->lastPrice, 1530);
}

// The backtest page shows its run's symbol; the other pages get theirs back,
// so a replay's symbol never becomes the live page's chart, 盘口 or news.
TEST_F(MainFrameTest, TheBacktestPagesSymbolStaysOnTheBacktestPage) {
  CMainFrame& frame = Open();
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(3);
  frame.state().selected_symbol = "sh600000";
  // Entering the backtest page has to remember sh600000, because the run then puts its own symbol
  // into the same field.
  frame.SwitchStrategyPage(1);
  frame.state().selected_symbol = "sh601318";  // the run's chart
  frame.SwitchStrategyPage(3);
  EXPECT_EQ(frame.state().selected_symbol, "sh600000");
  frame.SwitchStrategyPage(1);
  frame.state().selected_symbol = "sh601318";
  // Leaving by the top menu must restore the symbol as well, not only a switch between strategy
  // pages.
  frame.SwitchTopPage(5);
  EXPECT_EQ(frame.state().selected_symbol, "sh600000");
  // The strategy tab moves from 1 to 2 while another top page is shown. That is not a second
  // departure from the backtest page, so nothing may be restored or overwritten.
  frame.SwitchStrategyPage(2);  // not shown while 智能盯盘 is
  EXPECT_EQ(frame.state().selected_symbol, "sh600000");
  frame.SwitchTopPage(6);
  EXPECT_EQ(frame.state().selected_symbol, "sh600000");
  // Nothing chosen before the backtest page: nothing after it.
  frame.state().selected_symbol.clear();
  // The remembered symbol is empty this time. It must still be put back, so an empty string cannot
  // double as the sign that nothing was remembered.
  frame.SwitchStrategyPage(1);
  frame.state().selected_symbol = "sh601318";
  frame.SwitchStrategyPage(3);
  EXPECT_EQ(frame.state().selected_symbol, "");
}

TEST_F(MainFrameTest, ChartOfTheSymbolTakesItsLiveTicks) {
  CMainFrame& frame = Open();
  ASSERT_FALSE(frame.state().charts.empty()) << "StockCharts builds a CKLineCharts";
  CKLineCharts* chart = frame.state().charts.front();
  // The key decides which ticks the chart takes: the tick for sh600000 leaves it without bars, the
  // one for sh600519 gives it a bar and a last price.
  chart->SetSymbolKey("sh600519");
  PostTick(Tick("sh600000", 1'700'000'000'000, 9.5));
  host_.Pump();
  EXPECT_TRUE(chart->m_bars.empty());
  PostTick(Tick("sh600519", 1'700'000'000'000, 1500));
  host_.Pump();
  EXPECT_FALSE(chart->m_bars.empty());
  EXPECT_DOUBLE_EQ(chart->m_lastPrice, 1500);
}

// A detached live window with (or without) a chart of its own.
class FakeDetachWindow final : public ILiveTradingDetachWindow {
 public:
  // Pass null for a window that has no chart.
  explicit FakeDetachWindow(CKLineCharts* chart) : chart_(chart) {}
  HWND GetHWND() const override { return nullptr; }
  int32_t StrategyId() const override { return 7; }
  CKLineCharts* FindKLineChart() const override { return chart_; }

 private:
  CKLineCharts* chart_;
};

TEST_F(MainFrameTest, AClosedDetachWindowTakesOnlyItsOwnChartBindingsAway) {
  CMainFrame& frame = Open();
  CKLineCharts own;
  CKLineCharts other;
  auto& bindings = frame.state().chart_bindings;
  // One chart can be bound under several keys, so closing its window must remove both entries of
  // own and leave the one of other.
  bindings = {{"sh600519.1m", &own}, {"sh600519.5m", &own}, {"sh600000.1m", &other}};
  FakeDetachWindow with_chart(&own);
  frame.OnLiveDetachWindowClosed(&with_chart);
  EXPECT_EQ(bindings, (std::map<std::string, CKLineCharts*>{{"sh600000.1m", &other}}));
  FakeDetachWindow without_chart(nullptr);
  // With no chart there is no binding to remove, but the pages must still be told to forget the
  // window.
  frame.OnLiveDetachWindowClosed(&without_chart);
  EXPECT_EQ(bindings.size(), 1u);
  EXPECT_EQ(pages_.forgotten_windows, (std::vector<ILiveTradingDetachWindow*>{&with_chart, &without_chart}));
  // A null window is ignored completely, and the pages are not told either.
  frame.OnLiveDetachWindowClosed(nullptr);
  EXPECT_EQ(pages_.forgotten_windows.size(), 2u);
}

TEST_F(MainFrameTest, UiTickWritesRowsAndTickListsFromTheNewestTicks) {
  CMainFrame& frame = Open();
  frame.SwitchTopPage(5);  // the market watch with "universe_list.stocks" and its tick list
  // Fixes two decimals, which the texts expected below rely on.
  frame.SetPriceDigits([](const std::string&) { return 2; });
  CListHBoxElementUI* row = AddUniverseRow(frame, "sz000001");
  ASSERT_NE(row, nullptr);

  // A tick before the first trade: price and traded volume are 0, and bid and ask agree on 10.5.
  // The row must show that quoted price and (10.5 - 10) / 10 = 5.00%, not a price of 0 and a loss
  // of 100%.
  T_TickData auction = Tick("sz000001", 1'700'000'000'000, 0, 0);
  auction.bid_price[0] = auction.ask_price[0] = 10.5f;
  PostTick(auction);
  host_.Pump();
  frame.OnUiTick();
  EXPECT_EQ(row->GetItemAt(3)->GetText(), "10.50");
  EXPECT_EQ(row->GetItemAt(4)->GetText(), "5.00");
  // The sort value holds the percentage as a number, so sorting does not depend on the cell's
  // text.
  EXPECT_DOUBLE_EQ(
      frame.RowTable("universe_list.stocks", QuoteListKind::kUniverse).Find("sz000001")->sort_value, 5.0);
  EXPECT_EQ(frame.RowTable("universe_list.stocks", QuoteListKind::kUniverse).Find("sh600519"), nullptr)
      << "lookups never insert";

  // Tick lists take only ticks that traded, each once.
  frame.state().selected_symbol = "sz000001";
  // Volume delta 0, so this tick must not reach the tick list, though it is newer than the auction
  // tick.
  PostTick(Tick("sz000001", 1'700'000'001'000, 10.6f, 0));
  PostTick(Tick("sz000001", 1'700'000'002'000, 10.7f, 300));
  host_.Pump();
  frame.OnUiTick();
  // The second call sees the same newest tick and must not add it again.
  frame.OnUiTick();
  EXPECT_EQ(market_.tick_list_times, std::vector<int64_t>(1, 1'700'000'002'000)) << "one visible tick list";
}

// Dozens of ticks a second must not wake the UI thread once each: they wait
// for the next UI tick, which handles them before it writes the rows.
TEST_F(MainFrameTest, TicksWaitForTheUiTickAndReachItsRows) {
  CMainFrame& frame = Open();
  frame.SwitchTopPage(5);
  frame.SetPriceDigits([](const std::string&) { return 2; });
  CListHBoxElementUI* row = AddUniverseRow(frame, "sz000001");
  ASSERT_NE(row, nullptr);
  // Handles what opening the window left queued, so neither the wake-ups nor the pending count
  // below include it.
  host_.Pump();

  const size_t wake_ups = host_.WakeUpCount();
  // Prices 10.1, 10.2 and 10.3 at 300, 600 and 900 ms.
  for (int i = 1; i <= 3; ++i) PostTick(Tick("sz000001", 1'700'000'000'000 + i * 300, 10.0f + i / 10.0f));
  EXPECT_EQ(host_.WakeUpCount(), wake_ups) << "a tick woke the UI thread";
  EXPECT_EQ(PendingMessageCount(), 3u);
  // Makes the 50 ms UI tick due, so the Pump has both the waiting ticks and the timer to handle.
  clock_.Advance(50);
  host_.Pump();
  EXPECT_EQ(frame.state().ticks.Latest("sz000001")->timestamp, 1'700'000'000'900);
  // Had the timer been handled first, the row would have been written before the ticks arrived and
  // would lack the newest price, 10.30.
  EXPECT_EQ(row->GetItemAt(3)->GetText(), "10.30") << "the UI tick ran before the ticks it waited for";
}

TEST_F(MainFrameTest, TitleClockFollowsTheClockAndCloseEndsTheModalLoop) {
  CMainFrame& frame = Open();
  frame.OnUiTick();
  // A copy, because the label's text is about to change.
  const std::string first = Find("label.titlebar.time")->GetText();
  clock_.Advance(1000);
  frame.OnUiTick();
  EXPECT_NE(Find("label.titlebar.time")->GetText(), first);
  EXPECT_EQ(first.size(), 8u);

  // ShowModal returns only when the window closes, so the click must come from inside its loop and
  // the handler has to be set first.
  host_.SetIdleHandler([&] { ClickControl(frame.paint_manager(), "closebtn"); });
  frame.ShowModal();
  EXPECT_FALSE(IsWindow(frame.GetHWND()));
  EXPECT_FALSE(frame.state().timers_running);
  frame_.reset();
  // The global pointer to the worker queue must be cleared with the window that owns the queue.
  EXPECT_EQ(g_workerTaskQueue, nullptr);
}

// Idle, logged in, nothing ticking: the 50 ms UI tick repaints nothing but
// the title clock once a second, and that part only.
TEST_F(MainFrameTest, IdleUiTicksRepaintOnlyTheClockOncePerSecond) {
  CMainFrame& frame = Open();
  CPaintManagerUI& pm = frame.paint_manager();
  // Starts on a whole second, so the 19 steps of 50 ms below end at 950 ms and the clock's text
  // has no reason to change.
  clock_.SetWallMs(1'700'000'000'000);  // a whole second
  frame.OnUiTick();
  // Paints what is still outstanding from opening, so that the count taken next starts from a
  // settled window.
  pm.Render();
  const HWND hwnd = frame.GetHWND();
  const int before = host_.InvalidateCount(hwnd);
  for (int tick = 1; tick < 20; ++tick) {  // the rest of that second
    clock_.Advance(50);
    frame.OnUiTick();
    pm.Render();
    EXPECT_TRUE(pm.LastPaintedRect().IsEmpty()) << "tick " << tick;
  }
  EXPECT_EQ(host_.InvalidateCount(hwnd), before);

  // The twentieth step reaches 1000 ms, the next second.
  clock_.Advance(50);
  frame.OnUiTick();
  pm.Render();
  // Exactly one part was painted and it is the clock label's rectangle, so the rest of the window
  // was left alone.
  ASSERT_EQ(pm.LastPaintedParts().size(), 1u);
  EXPECT_EQ(pm.LastPaintedParts()[0], Find("label.titlebar.time")->GetPos());
}

TEST_F(MainFrameTest, LiveUniverseAutoSortIsReadOnceUnlessReloaded) {
  settings_.values = {{39, "1"}};
  CMainFrame& frame = Open();
  EXPECT_TRUE(frame.GetLiveUniverseAutoSort());
  // Changed behind the window's back: the value already read must stay until a reload is asked
  // for.
  settings_.values[39] = "0";
  EXPECT_TRUE(frame.GetLiveUniverseAutoSort()) << "read on first use only";
  frame.LoadLiveUniverseAutoSort();
  EXPECT_FALSE(frame.GetLiveUniverseAutoSort());
  // "11" starts with a 1 but is not equal to "1", so it counts as off.
  settings_.values[39] = "11";
  frame.LoadLiveUniverseAutoSort();
  EXPECT_FALSE(frame.GetLiveUniverseAutoSort()) << "only the text \"1\" turns it on";
}

TEST_F(MainFrameTest, AdjustModeChangeIsStoredAndTheSameModeReappliedToEveryChart) {
  CMainFrame& frame = Open();
  ASSERT_TRUE(AdjustModeChangedHandler);
  // A global of the whole process, set to a known value here and put back at the end for the tests
  // that follow.
  ProcessAdjustMode = 0;
  CKLineCharts* chart = frame.state().charts.front();
  AdjustModeChangedHandler(chart, quorvel::chart::kAdjustForward);
  EXPECT_EQ(ProcessAdjustMode, 1);
  // The charts are moved away from the mode while the stored one stays forward. The next call
  // therefore brings no change of mode, yet it must still set every chart.
  for (CKLineCharts* c : frame.state().charts) c->m_adjustMode = quorvel::chart::kAdjustNone;
  AdjustModeChangedHandler(chart, quorvel::chart::kAdjustForward);
  for (CKLineCharts* c : frame.state().charts) EXPECT_EQ(c->m_adjustMode, quorvel::chart::kAdjustForward);
  frame_.reset();
  EXPECT_FALSE(AdjustModeChangedHandler) << "the window's handler goes with it";
  ProcessAdjustMode = 0;
}

TEST_F(MainFrameTest, RendersAPngWithAStrategyOfEachRunType) {
  int id = 101;
  for (int32_t type : {kRunResearch, kRunBacktest, kRunPaperTrading, kRunLiveTrading, kRunStockSelection}) {
    // The ids run from 101 to 105. The comparison gives 1 for the live strategy and 0 for the
    // others, so only that one is drawn as running.
    AddToContext(MakeStrategy(id++, type, 100000, 104321, type == kRunLiveTrading));
  }
  // Opens strategy page 3 of top page 6.
  settings_.values = {{7, "6"}, {6, "3"}};
  CMainFrame& frame = Open();
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  // The variable must be set by whoever runs the tests, or this one fails here.
  ASSERT_NE(bin, nullptr);
  const std::string path = std::string(bin) + "/tests/mainframe_main_window.png";
  ASSERT_TRUE(RenderToPng(frame.GetHWND(), path).ok());
  // Only the size is checked, which catches an empty or cut-off file. What the picture shows is
  // not compared.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
}  // namespace quorvel::mainframe
