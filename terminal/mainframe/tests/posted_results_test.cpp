// The posted results headless: which record reaches which page filler,
// table, chart or toast, with recording controllers and a recording data
// centre; every record is freed whichever path it takes.

#include "mainframe/results/posted_results.h"

#include <zov/testing/log_capture.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/core/agent_hooks.h"
#include "agent/core/approval_text.h"
#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/agent_callbacks.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "mainframe/worker/task_records.h"
#include "mainframe_test_support.h"
#include "net/reference_data.h"
#include "net/user_context.h"
#include "quorvel/net/message_push_client.h"
#include "quorvel/net/push_records.h"
#include "strategy/kline_reply.h"
#include "strategy/ledger_records.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_versions.h"
#include "strategy/strategy_workspace.h"
#include "strategy/window_poster.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {

using quorvel::net::CurrentReferenceData;
using quorvel::net::kRunLiveTrading;

namespace {

using namespace zov::uikit;
using Calls = std::vector<std::string>;

// One log of every call the window makes outside itself, in order.
struct CallLog {
  // Holds whole entries, name and arguments together, in the order the calls came. Most tests
  // compare this vector as a whole, so a missing, extra or reordered call fails them.
  Calls calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // Matches the complete entry, not a prefix: "MarkInvestorStopped 5" is not found when a reason
  // was appended to it.
  bool Has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  size_t Count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

// Stands in for the strategy pages. An override turns its call into one log entry carrying the
// arguments the tests look at. It keeps a reference to the fixture's log, so the window that owns
// it has to be freed before the log is.
class RecordingPages final : public testing::MockStrategyPages {
 public:
  explicit RecordingPages(CallLog& log) : log_(log) {}
  void FillOrderRows(CListUI*, const Py_StrategyOrder& o) override {
    log_.Add("FillOrderRows " + std::to_string(o.orderid));
  }
  void RefreshOrdersList() override { log_.Add("RefreshOrdersList"); }
  void ReloadStrategyPositions() override { log_.Add("ReloadStrategyPositions"); }
  void RefreshBacktestOrderMarkers() override { log_.Add("RefreshBacktestOrderMarkers"); }
  void RefreshLiveOrderMarkers() override { log_.Add("RefreshLiveOrderMarkers"); }
  void FillClosePositionRows(CListUI*, const T_Hold& h) override {
    log_.Add("FillClosePositionRows " + std::to_string(h.order_id));
  }
  // The fixed 3 is traceable: a position push passes this count on, and it comes back as the last
  // number of "FillOverviewMetrics balance 3".
  int FillClosePositionsList(const T_Hold*) override {
    log_.Add("FillClosePositionsList");
    return 3;
  }
  void FillPositionsList(const std::vector<std::shared_ptr<T_Position>>&) override {
    log_.Add("FillPositionsList");
  }
  void FillOpenHoldRows() override { log_.Add("FillOpenHoldRows"); }
  // A null balance is logged as "none", so an entry shows whether the balance was read as well as
  // which count came with it.
  void FillOverviewMetrics(const std::shared_ptr<T_Balance>& b, int n) override {
    log_.Add("FillOverviewMetrics " + std::string(b ? "balance " : "none ") + std::to_string(n));
  }
  // The reason is appended only when there is one, which keeps the entry for a plain status push
  // at exactly "MarkInvestorStopped 5".
  void MarkInvestorStopped(int32_t id, const std::string& reason) override {
    log_.Add("MarkInvestorStopped " + std::to_string(id) + (reason.empty() ? "" : " " + reason));
  }
  void MarkStrategyStopped(int32_t id) override { log_.Add("MarkStrategyStopped " + std::to_string(id)); }
  void InitStrategyPages() override { log_.Add("InitStrategyPages"); }
  void ForgetLocalBacktestReport(int32_t id) override {
    log_.Add("ForgetLocalBacktestReport " + std::to_string(id));
  }
  // Keeps the balance pointer itself and takes over the days, so a test can check that the very
  // same object and the unchanged curve were handed in. The starting cash is ignored.
  bool FillBacktestReport(int32_t id, const std::shared_ptr<T_Balance>& b, std::vector<DailyPlEntry> days,
                          double) override {
    log_.Add("FillBacktestReport " + std::to_string(id));
    report_balance = b;
    curve = std::move(days);
    return true;
  }
  std::shared_ptr<T_Balance> report_balance;
  std::vector<DailyPlEntry> curve;
  void ClearLogView(const std::string& key) override { log_.Add("ClearLogView " + key); }
  // Fixed whatever page is shown, which is why clearing the logs is expected as "ClearLogView
  // livetrading" without a ShowPage call.
  std::string CurrentViewKey() const override { return "livetrading"; }
  void UpdateTtsState(int state) override { log_.Add("UpdateTtsState " + std::to_string(state)); }
  // Logs the strategy and the number of lines, enough to tell an engine batch of two from a pushed
  // batch of one.
  void AppendStrategyLog(const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& r) override {
    log_.Add("AppendStrategyLog " + std::to_string(r->id) + " " + std::to_string(r->logs.size()));
  }
  void OnRunRequestRefused(const RunRequestRefused& r) override {
    log_.Add("OnRunRequestRefused " + std::to_string(r.strategy_id) + " " + r.message);
  }
  bool ExportCodeToWorkspace(const WorkspaceExportRequest& r) override {
    log_.Add("ExportCodeToWorkspace " + std::to_string(r.strategyId));
    return export_handled;
  }
  // The answer ExportCodeToWorkspace gives. False leaves the export to the window, which then
  // writes the file; true tells it the pages have done the work.
  bool export_handled = false;
  void SaveBacktestCode() override { log_.Add("SaveBacktestCode"); }
  void SaveLiveCode() override { log_.Add("SaveLiveCode"); }
  void StartLiveStrategy() override { log_.Add("StartLiveStrategy"); }
  void StopLiveStrategy() override { log_.Add("StopLiveStrategy"); }
  // A fixed range that ends up, without its dashes, in the key of the backtest bar cache:
  // 2024-01-02 becomes 20240102.
  bool ReadBacktestKLineRange(std::string& start, std::string& end) override {
    start = "2024-01-02";
    end = "2024-03-29";
    return true;
  }

 private:
  CallLog& log_;
};

// Stands in for the market watch. It only logs, except for the two methods that must let data
// through so that a chart can be checked for its bars.
class RecordingMarket final : public IMarketWatchController {
 public:
  explicit RecordingMarket(CallLog& log) : log_(log) {}
  void ApplyKLineBarsToChart(CKLineCharts*, const std::string& s, const std::string& k, const KLineBars&,
                             int) override {
    log_.Add("ApplyKLineBarsToChart " + s + " " + k);
  }
  // Unlike the other chart methods it also hands the bars to the chart, so the tests can count
  // m_bars after a reply.
  void ApplyCachedBarsToChart(CKLineCharts* chart, const std::string& s, const std::string& k,
                              const KLineBars& bars) override {
    log_.Add("ApplyCachedBarsToChart " + s + " " + k);
    chart->UpdateKLineData(s, bars);
  }
  // Returns the bars unchanged: the merge shows up in the log alone and the chart still ends with
  // the same number of bars.
  KLineBars MergeTradeRecords(const std::string& s, const KLineBars& bars) override {
    log_.Add("MergeTradeRecords " + s);
    return bars;
  }
  // The symbol is left out because the finance test counts the panels asked, not what they show.
  void ReapplyQuoteToPanel(const std::string& panel, const std::string&) override {
    log_.Add("Reapply " + panel);
  }
  void LayoutStrategyKLineCharts(int k, int page) override {
    log_.Add("LayoutStrategyKLineCharts " + std::to_string(k) + " " + std::to_string(page));
  }
  void ApplyStrategyBarsToChart(const std::string& s, const std::string& k, const KLineBars&) override {
    log_.Add("ApplyStrategyBarsToChart " + s + " " + k);
  }
  void FillNewsList(const NewsResult& n) override { log_.Add("FillNewsList " + n.symbol); }
  void OnNewsLoaded(const NewsResult& n) override { log_.Add("OnNewsLoaded " + n.symbol); }
  void FillZndpLiveLists(const std::vector<std::shared_ptr<stZndpStockData>>& s) override {
    log_.Add("FillZndpLiveLists " + std::to_string(s.size()));
  }
  void LoadBacktestKLines(const std::string& s, int mode) override {
    log_.Add("LoadBacktestKLines " + s + " " + std::to_string(mode));
  }
  void OnMarketSymbolChanged(const std::string& s) override { log_.Add("OnMarketSymbolChanged " + s); }

 private:
  CallLog& log_;
};

// Answers the window's reads from values the test sets, and logs each read. Reads that should not
// happen, such as a balance on the wrong page, are therefore visible as entries.
class RecordingDataCenter final : public IResultDataCenter {
 public:
  explicit RecordingDataCenter(CallLog& log) : log_(log) {}
  // Hands out a new, non-null balance for whichever strategy is asked, so a read through here
  // makes FillOverviewMetrics log "balance".
  bool GetStrategyBalance(int32_t id, std::shared_ptr<T_Balance>& b) override {
    log_.Add("GetStrategyBalance " + std::to_string(id));
    b = std::make_shared<T_Balance>();
    return true;
  }
  bool GetStrategyUniverse(int32_t id, std::vector<std::string>& symbols) override {
    log_.Add("GetStrategyUniverse " + std::to_string(id));
    symbols = universe;
    return true;
  }
  // Leaves the output list as it was, so a backtest finish sees no orders from the centre; the
  // same holds for the closed orders and positions below.
  void GetBacktestOrders(int32_t id, std::vector<Py_StrategyOrderPtr>&) override {
    log_.Add("GetBacktestOrders " + std::to_string(id));
  }
  void GetBacktestCloseOrders(int32_t, std::vector<std::shared_ptr<T_Hold>>&) override {
    log_.Add("GetBacktestCloseOrders");
  }
  void GetBacktestPositions(int32_t, std::vector<std::shared_ptr<T_Position>>&) override {
    log_.Add("GetBacktestPositions");
  }
  // With backtest_balance unset the answer is false and a null balance, which is how the centre
  // looks in tests that don't care about the report.
  bool GetBacktestBalance(int32_t, std::shared_ptr<T_Balance>& b) override {
    log_.Add("GetBacktestBalance");
    b = backtest_balance;
    return b != nullptr;
  }
  // The starting cash is optional for the caller, hence the null check before it is written.
  int GetBacktestReturns(int32_t, std::vector<DailyPlEntry>& items, double* init_cash) override {
    log_.Add("GetBacktestReturns");
    items = daily;
    if (init_cash != nullptr) *init_cash = 1000;
    return 0;
  }
  // These three are filled through data_center_ after Open and before the message is posted, since
  // the reads happen while the message is handled.
  std::vector<std::string> universe;
  std::shared_ptr<T_Balance> backtest_balance;
  std::vector<DailyPlEntry> daily;

 private:
  CallLog& log_;
};

// Records just the backtest notice. Its entry differs from the one of RecordingAgents, so a test
// can see that both were told and in which order.
class RecordingSessions final : public IAgentSessionManager {
 public:
  explicit RecordingSessions(CallLog& log) : log_(log) {}
  void ReloadStrategyCodeForAgent(int32_t) override {}
  void ShutdownAllSessions() override {}
  void NotifyAgentBacktestFinished(int32_t id) override {
    log_.Add("NotifyAgentBacktestFinished " + std::to_string(id));
  }

 private:
  CallLog& log_;
};

class RecordingAgents final : public IGlobalAgentManager {
 public:
  explicit RecordingAgents(CallLog& log) : log_(log) {}
  // The destructor leaves an entry so that the order of freeing can be compared with that of the
  // bridge.
  ~RecordingAgents() override { log_.Add("~RecordingAgents"); }
  void PollAgents() override {}
  void ShutdownAllAgents() override {}
  void OnBacktestFinished(int32_t id) override { log_.Add("OnBacktestFinished " + std::to_string(id)); }
  // Replaces whatever gate was there; an empty function, as the bridge passes on its way out,
  // clears it.
  void SetToolGate(
      std::function<int32_t(const std::string&, const std::string&, const nlohmann::json&, std::string&)>
          gate) override {
    gate_ = std::move(gate);
  }
  // Public so that a test can ask whether a gate was bound and call it the way a tool call would.
  std::function<int32_t(const std::string&, const std::string&, const nlohmann::json&, std::string&)> gate_;

 private:
  CallLog& log_;
};

// Like the real bridge, it unbinds itself from the manager it was given when freed.
class RecordingBridge final : public IMobileAgentBridge {
 public:
  RecordingBridge(CallLog& log, IGlobalAgentManager& manager) : log_(log), manager_(manager) {}
  // Calls into the manager through a plain reference, so the manager must still exist at this
  // point. The entry is written first, which places it ahead of the manager's own destructor
  // entry.
  ~RecordingBridge() override {
    log_.Add("~RecordingBridge");
    manager_.SetToolGate({});
  }
  void CheckCapabilityExpiry() override {}
  void Stop() override {}
  void HandleInboundChat(const message_push::AgentChatMsg& m) override {
    log_.Add("HandleInboundChat " + m.text());
  }
  void HandleInboundPresence(const message_push::AgentPresence& p) override {
    log_.Add("HandleInboundPresence " + p.terminal_id());
  }
  // Grants the request with an empty reason, and logs the caller so that a test can see the id
  // arrived unaltered.
  std::pair<bool, std::string> OnCapabilityRequestFrom(const nlohmann::json&,
                                                       const std::string& caller) override {
    log_.Add("OnCapabilityRequestFrom " + caller);
    return {true, ""};
  }

 private:
  CallLog& log_;
  IGlobalAgentManager& manager_;
};

// One call to the window's show_toast hook, without the optional screen position. The defaulted
// comparison lets a test compare the whole list of toasts, order and number included.
struct Toast {
  int kind;
  std::string title;
  std::string text;
  bool operator==(const Toast&) const = default;
};

// Builds a real window around the recorders. A test sets the user context, calls Open, chooses a
// page with ShowPage, posts a message through one of the helpers and then reads log_, toasts_ or
// the window's state. The helpers pump the queue themselves, so the effects are there when they
// return.
class PostedResultsTest : public testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The user context is one shared instance, so strategies or ids left by another test would
    // decide which records this one accepts.
    ResetContext();
  }
  void TearDown() override {
    // The window goes first, while the recorders' log is still alive. The pump then handles what
    // its closing left in the queue, and only after that is the shared context emptied.
    frame_.reset();
    host_.Pump();
    ResetContext();
    HeadlessTest::TearDown();
  }
  static void ResetContext() { testing::ResetUserContext(); }
  // Sets the four ids together under the context's lock. Ids not passed become 0, meaning no
  // strategy of that kind: SetIds(8, 8) is the state after a backtest, with no live or paper
  // strategy selected.
  static void SetIds(int32_t current, int32_t backtest, int32_t live = 0, int32_t paper = 0) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_strategy_id = current;
    context->current_backtest_id = backtest;
    context->current_livetrading_id = live;
    context->current_papertrading_id = paper;
  }
  // Creates the window and returns it with an empty call log. What the window reads while starting
  // must be set before this call: push_, make_workspace_ and strategies in the user context.
  // with_bridge matters only together with with_agents.
  CMainFrame& Open(bool with_agents = false, bool with_bridge = true) {
    MainFrameOptions options;
    options.push = push_;
    options.pages = std::make_unique<RecordingPages>(log_);
    options.market = std::make_unique<RecordingMarket>(log_);
    options.clock = &clock_;
    options.chrome.show_toast = [this](int kind, const std::string& title, const std::string& text,
                                       std::optional<POINT>) {
      toasts_.push_back({kind, title, text});
    };
    // Without these factories the window gets no agent services, so a backtest finish logs no
    // agent notices.
    if (with_agents) {
      options.services.make_agent_session_manager = [this](HWND) {
        return std::make_unique<RecordingSessions>(log_);
      };
      options.services.make_global_agent_manager = [this](HWND, CPaintManagerUI&) {
        return std::make_unique<RecordingAgents>(log_);
      };
      if (with_bridge) {
        options.services.make_mobile_agent_bridge = [this](IGlobalAgentManager& manager) {
          return std::make_unique<RecordingBridge>(log_, manager);
        };
      }
    }
    options.services.make_strategy_workspace = make_workspace_;
    frame_ = std::make_unique<CMainFrame>(std::move(options));
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and this function
    // has to return a reference.
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel")) << frame_->GetBuildError();
    // The results take ownership of the centre; the raw pointer kept in data_center_ is for
    // setting its answers and is good only as long as this window lives.
    auto data_center = std::make_unique<RecordingDataCenter>(log_);
    data_center_ = data_center.get();
    frame_->results().SetDataCenter(std::move(data_center));
    // No local run by default. A test about local runs replaces this answer after Open.
    frame_->results().SetBacktestRunning([] { return false; });
    // A fixed clock, equal to the timestamp Order() gives, so such an order counts as today's
    // whatever day the tests run.
    frame_->results().SetNowSeconds([] { return int64_t{1718000000}; });
    frame_->results().SetSessionInfo([](const std::string&, const std::string&, int32_t& duration,
                                        std::map<int32_t, int32_t>&) { duration = 300; });
    // The worker's loads are logged and not run, so a test sees that a reload was asked for
    // without any data arriving later to disturb the log.
    ResultWorkerPosts posts;
    posts.load_strategy_data = [this](int32_t id) { log_.Add("PostLoadStrategyData " + std::to_string(id)); };
    posts.load_strategy_logs = [this](int32_t id) { log_.Add("PostLoadStrategyLogs " + std::to_string(id)); };
    frame_->results().SetWorkerPosts(std::move(posts));
    // Pumping comes before clearing: messages queued during creation are handled now, and their
    // calls are wiped along with those of the creation itself. In the other order they would show
    // up in the first check of a test.
    host_.Pump();
    log_.calls.clear();
    return *frame_;
  }
  // Writes the page state directly, without a tab change or its side effects. In these tests top
  // page 6 holds the strategy pages, where 1 is the backtest, 2 the paper and 3 the live page.
  void ShowPage(int top, int strategy_page) {
    frame_->state().current_top_page = top;
    frame_->state().current_strategy_page = strategy_page;
  }
  // Posts a record the way the window's own workers do: the message owns it from here on. The pump
  // delivers it before returning, so a check can follow at once.
  template <typename T>
  void PostRecord(UINT msg, T record) {
    ASSERT_TRUE(zov::uikit::PostMessage(frame_->GetHWND(), msg, 0, std::make_unique<T>(std::move(record))));
    host_.Pump();
  }
  // Posts a record as the strategy engine does, wrapped in Posted<T>. The pointer is declared with
  // the base type PostedPayload on purpose, since the message carries the type it was posted with
  // and the window has to recognise the wrapper, not each T.
  template <typename T>
  void PostEngine(UINT msg, T record) {
    std::unique_ptr<quorvel::strategy::PostedPayload> payload =
        std::make_unique<quorvel::strategy::Posted<T>>(std::move(record));
    ASSERT_TRUE(zov::uikit::PostMessage(frame_->GetHWND(), msg, 0, std::move(payload)));
    host_.Pump();
  }
  // Posts a record as the push client does. Orders, status updates, positions and the like all
  // convert to the one PushRecord type at the call, so the same message number can arrive here and
  // through PostEngine in different wrappings.
  void PostPush(UINT msg, quorvel::net::PushRecord record) {
    PostRecord<quorvel::net::PushRecord>(msg, std::move(record));
  }
  // For messages that carry plain numbers. With lparam 0 it also serves as a message whose record
  // is absent.
  void PostValue(UINT msg, WPARAM wparam, LPARAM lparam = 0) {
    ASSERT_TRUE(zov::uikit::PostMessage(frame_->GetHWND(), msg, wparam, lparam));
    host_.Pump();
  }
  // An order for SH600000 stamped with the fixed clock's time. Tests change a single field from
  // here, for example taking 86400 seconds off to make it yesterday's.
  static Py_StrategyOrder Order(int32_t strategy, int32_t id, int32_t status = 0) {
    Py_StrategyOrder o;
    o.strategy_id = strategy;
    o.orderid = id;
    o.symbol = "SH600000";
    o.timestamp = 1718000000;
    o.status = status;
    return o;
  }

  // Declared ahead of frame_, so it is destroyed after it; the recorders inside the window refer
  // to this object up to their destructors.
  CallLog log_;
  std::shared_ptr<CMessagePushClient> push_;  // null: the window has no push client
  // Open clears the call log but not this list, so a test that checks toasts in stages empties it
  // between them.
  std::vector<Toast> toasts_;
  RecordingDataCenter* data_center_ = nullptr;
  // The services' strategy workspace; empty: the window keeps the files alone.
  std::function<std::unique_ptr<quorvel::strategy::IStrategyWorkspace>()> make_workspace_;
  std::unique_ptr<CMainFrame> frame_;
};

// ---- orders, positions and accounts

// A backtest's orders are its page's: after a run, the paper and live pages
// (whose current strategy is still the backtest's until one is selected) never list or mark them.
TEST_F(PostedResultsTest, AnOrderReachesTheTablesOfItsOwnStrategyOnly) {
  CMainFrame& frame = Open();
  ShowPage(6, 1);
  // The current strategy and the backtest are both 8, as after a run with nothing else selected.
  // Order 1 belongs to 8 and is kept; order 2 belongs to 9 and leaves no trace in the log.
  SetIds(8, 8);
  PostPush(kMsgOrder, Order(8, 1));
  PostEngine(kMsgOrder, Order(9, 2));
  EXPECT_EQ(frame.results().backtest().orders.size(), 1u);
  EXPECT_TRUE(frame.results().orders_by_id().empty());
  EXPECT_TRUE(frame.results().today_orders().empty());
  // Comparing the whole log also proves what did not happen: neither the trading list nor the live
  // markers were touched.
  EXPECT_EQ(log_.calls, (Calls{"FillOrderRows 1", "RefreshBacktestOrderMarkers"}));
  log_.calls.clear();
  ShowPage(6, 3);
  PostPush(kMsgOrder, Order(8, 3));
  EXPECT_TRUE(frame.results().orders_by_id().empty()) << "the live page with no strategy of its own";
  EXPECT_FALSE(log_.Has("RefreshLiveOrderMarkers"));

  // Now the live page has strategy 7 of its own while the backtest stays 8. The same kind of push
  // reaches the trading tables and no longer the backtest's.
  SetIds(7, 8, 7);
  PostPush(kMsgOrder, Order(7, 4));
  EXPECT_EQ(frame.results().orders_by_id().size(), 1u);
  EXPECT_EQ(frame.results().today_orders().size(), 1u);
  EXPECT_EQ(log_.calls, (Calls{"RefreshOrdersList", "RefreshLiveOrderMarkers"}));

  log_.calls.clear();
  Py_StrategyOrder yesterday = Order(7, 5, 3);
  // 1718000000 - 86400 = 1717913600, one day before the fixed clock: the order joins the orders by
  // id, making two, but today's list stays at one.
  yesterday.timestamp -= 86400;
  PostPush(kMsgOrder, yesterday);
  EXPECT_EQ(frame.results().orders_by_id().size(), 2u);
  EXPECT_EQ(frame.results().today_orders().size(), 1u) << "submitted yesterday";
  EXPECT_TRUE(log_.Has("ReloadStrategyPositions")) << "status 3 reloads the positions";
}

TEST_F(PostedResultsTest, ARejectedOrderToastsOnceWithItsRemarkOrTheDefault) {
  Open();
  SetIds(8, 0);
  PostPush(kMsgOrder, Order(8, 1, 6));
  // The same order with the same status again: a repeated push must not raise a second toast.
  PostPush(kMsgOrder, Order(8, 1, 6));
  Py_StrategyOrder remarked = Order(8, 2, 6);
  remarked.remark = "资金不足";
  PostPush(kMsgOrder, remarked);
  // Three pushes give two toasts. Order 1 has no remark and gets the default text; order 2 shows
  // its own remark in place of it.
  EXPECT_EQ(toasts_, (std::vector<Toast>{{2, "", "废单"}, {2, "", "资金不足"}}));
}

TEST_F(PostedResultsTest, SimulatedLedgerRecordsNeedTheBacktestStrategyAndPage) {
  CMainFrame& frame = Open();
  quorvel::strategy::Position hold;
  hold.symbol = "SH600000";
  // 200 held of which 100 can be sold leaves 200 - 100 = 100 frozen, the value checked below.
  hold.total_qty = 200;
  hold.sellable_qty = 100;
  ShowPage(6, 1);
  PostEngine(kMsgHoldRow, hold);
  EXPECT_TRUE(frame.results().backtest().positions.empty()) << "no backtest strategy";

  SetIds(0, 8);
  PostEngine(kMsgHoldRow, hold);
  // Positions are keyed by symbol and a side suffix, so the lookup needs "SH600000.B" and not the
  // bare symbol.
  ASSERT_EQ(frame.results().backtest().positions.count("SH600000.B"), 1u);
  EXPECT_EQ(frame.results().backtest().positions["SH600000.B"]->freeze_volume, 100);
  // The total alone decides the removal; sellable_qty is still 100 here.
  hold.total_qty = 0;
  PostEngine(kMsgHoldRow, hold);
  EXPECT_TRUE(frame.results().backtest().positions.empty()) << "a side down to 0 goes";

  StrategyOpenCloseOrder pair;
  pair.symbol = "600000";
  pair.open_order_id = 11;
  pair.close_datetime = "--";
  // The backtest strategy is still 8, so this part isolates the page: away from the backtest page
  // the row and the markers are skipped.
  ShowPage(6, 2);
  PostEngine(kMsgOpenClosePair, pair);
  EXPECT_EQ(log_.calls, (Calls{"FillClosePositionsList"})) << "another page only refreshes the closed list";
  log_.calls.clear();
  ShowPage(6, 1);
  PostEngine(kMsgOpenClosePair, pair);
  EXPECT_EQ(log_.calls,
            (Calls{"FillClosePositionRows 11", "RefreshBacktestOrderMarkers", "FillClosePositionsList"}));
}

// A local run's fills and closes are simulated: reloading them from the data
// centre, one blocking call per message, could never show them.
TEST_F(PostedResultsTest, ALocalRunsFillsAndClosesReloadNothingFromTheDataCentre) {
  Open();
  ShowPage(6, 1);
  SetIds(8, 8);
  StrategyOpenCloseOrder pair;
  pair.symbol = "600000";
  pair.open_order_id = 11;
  pair.close_datetime = "--";
  // One row for each answer of the backtest-running check, with the reload of the closed list
  // expected to be its opposite.
  struct Case {
    bool running;
    bool reloads;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.running ? "during a local run" : "without one");
    frame_->results().SetBacktestRunning([&c] { return c.running; });
    log_.calls.clear();
    // A different order id in each pass, so the second pass does not see an order it already knows
    // from the first.
    PostEngine(kMsgOrder, Order(8, c.running ? 21 : 22, 3));
    PostEngine(kMsgOpenClosePair, pair);
    // A backtest's fill is its page's: the trading lists never reload for it.
    EXPECT_FALSE(log_.Has("ReloadStrategyPositions"));
    EXPECT_EQ(log_.Has("FillClosePositionsList"), c.reloads);
    EXPECT_TRUE(log_.Has("FillClosePositionRows 11")) << "the close still reaches the report";
  }
}

TEST_F(PostedResultsTest, TheSimulatedSummaryWritesTheReportOnlyOnTheBacktestPage) {
  CMainFrame& frame = Open();
  // The report list as the backtest page lays it out.
  auto* page =
      dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("universe_list.backtest")->GetParent());
  ASSERT_NE(page, nullptr);
  auto* right = dynamic_cast<CListUI*>(frame.paint_manager().FindControl("list_right.backtest"));
  // The layout may or may not already contain this list. If it is missing, one is added under the
  // name the window looks up.
  if (right == nullptr) {
    right = new CListUI();
    right->SetName("list_right.backtest");
    page->Add(right);
  }
  // Emptied so that the row added below is the first one, where the total value is expected to be
  // written.
  right->RemoveAll();
  ASSERT_EQ(frame.paint_manager().FindControl("list_right.backtest"), right);
  auto* row = new CListHBoxElementUI();
  auto* caption = new CLabelUI();
  auto* value = new CLabelUI();
  row->Add(caption);
  row->Add(value);
  right->Add(row);
  // A known starting text: if the summary is ignored the label still reads 0.00, and if it is
  // written it reads 1234.50, with two decimals.
  value->SetText("0.00");
  quorvel::strategy::PortfolioSummary summary;
  summary.total_value = 1234.5;
  ShowPage(6, 0);
  PostEngine(kMsgPortfolioSummary, summary);
  EXPECT_EQ(value->GetText(), "0.00");
  ShowPage(6, 1);
  PostEngine(kMsgPortfolioSummary, summary);
  EXPECT_EQ(value->GetText(), "1234.50");
}

TEST_F(PostedResultsTest, APositionPushReadsTheBalanceOnlyOnThePaperAndLivePages) {
  Open();
  SetIds(8, 0);
  ShowPage(6, 2);
  PostPush(kMsgPositionPush, quorvel::net::PositionUpdate{8, {}});
  // The order matters as well as the set: the closed list is filled before the overview because
  // its count, 3, is one of the overview's inputs.
  EXPECT_EQ(log_.calls, (Calls{"FillPositionsList", "FillClosePositionsList", "FillOpenHoldRows",
                               "GetStrategyBalance 8", "FillOverviewMetrics balance 3"}));
  log_.calls.clear();
  // Same strategy, other page: the lists may still be filled, but the balance, a call to the data
  // centre, is not asked for on the backtest page.
  ShowPage(6, 1);
  PostPush(kMsgPositionPush, quorvel::net::PositionUpdate{8, {}});
  EXPECT_EQ(log_.Count("GetStrategyBalance 8"), 0u);
  log_.calls.clear();
  PostPush(kMsgPositionPush, quorvel::net::PositionUpdate{9, {}});
  EXPECT_TRUE(log_.calls.empty()) << "another strategy";
}

TEST_F(PostedResultsTest, InvestorStatesMarkTheInvestorStoppedFromStartFailedOn) {
  Open();
  const struct {
    int32_t status;
    // The boundary lies between 1 and 2: the first two states leave the investor as it is, and 2,
    // 3 and 4 stop it.
    bool stopped;
  } rows[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    log_.calls.clear();
    PostPush(kMsgInvestorStatus, quorvel::net::StatusUpdate{5, row.status});
    EXPECT_EQ(log_.Has("MarkInvestorStopped 5"), row.stopped);
  }
}

TEST_F(PostedResultsTest, AccountSyncToastsAndReloadsOnlyWithARecord) {
  Open();
  // A message without a record must be harmless: no toast and no reload.
  PostValue(kMsgAccountSynced, 0, 0);
  EXPECT_TRUE(toasts_.empty());
  EXPECT_TRUE(log_.calls.empty());
  PostRecord(kMsgAccountSynced, SyncAccountResult{true, "", 8, 2});
  PostRecord(kMsgAccountSynced, SyncAccountResult{false, "", 8, 0});
  // Kind 1 goes with success and 2 with failure. An empty message in the failed result is replaced
  // by a default text, and just the successful sync asks for the strategy's data.
  EXPECT_EQ(toasts_, (std::vector<Toast>{{1, "同步账户信息", "账户资金与持仓已同步。"},
                                         {2, "同步账户信息", "同步失败。"}}));
  EXPECT_EQ(log_.calls, (Calls{"PostLoadStrategyData 8"}));
}

TEST_F(PostedResultsTest, ABalancePushUpdatesTheRowReturn) {
  // Placed in the context before Open because the window builds the strategy rows while it starts.
  // That is also when row_extra, the label checked below, gets filled in.
  auto strategy = std::make_shared<T_StrategyInfo>();
  strategy->strategy_id = 8;
  strategy->run_type = kRunLiveTrading;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->strategies[8] = strategy;
    context->livetrading_strategies.push_back(strategy);
  }
  Open();
  PostPush(kMsgBalancePush, quorvel::net::BalanceUpdate{8, 100000, 105000});
  auto* label = static_cast<CControlUI*>(strategy->row_extra);
  ASSERT_NE(label, nullptr);
  // From 100000 to 105000 is 5000 / 100000 = 5%, shown with its sign and two decimals.
  EXPECT_EQ(label->GetText(), "+5.00%");
}

// ---- strategy status

TEST_F(PostedResultsTest, StartedOnlyPostsTheDataReload) {
  Open();
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{8, kStatusStarted});
  EXPECT_EQ(log_.calls, (Calls{"PostLoadStrategyData 8"}));
}

TEST_F(PostedResultsTest, ABacktestFinishOfAnotherStrategyNotifiesTheAgentsAndBuildsNoReport) {
  Open(true);
  // The shown backtest is 8, so the finish of 9 concerns the agents and the data reload but not
  // the report.
  SetIds(0, 8);
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{9, kStatusBacktestFinish});
  // The agent sessions hear of it first, then the global agents, then the reload is posted. No Get
  // call to the data centre appears, which shows that no report was read for it.
  EXPECT_EQ(log_.calls,
            (Calls{"NotifyAgentBacktestFinished 9", "OnBacktestFinished 9", "PostLoadStrategyData 9"}));
  log_.calls.clear();
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{8, kStatusBacktestFinish});
  EXPECT_TRUE(log_.Has("GetBacktestOrders 8"));
  EXPECT_TRUE(log_.Has("GetBacktestReturns"));
}

// The pages build the report (and end the curve at the profit); the finish
// hands them the strategy's balance and its days as read.
TEST_F(PostedResultsTest, TheBacktestFinishHandsThePagesTheBalanceAndTheDays) {
  CMainFrame& frame = Open();
  SetIds(0, 8);
  // Open moved the pages into the window, so the recorder is reached through the window's state.
  // The cast holds because Open always passes a RecordingPages.
  auto* pages = static_cast<RecordingPages*>(frame.state().pages.get());
  auto day = [](const char* d, double pl) {
    DailyPlEntry e;
    e.trade_day = d;
    e.long_pl = pl;
    return e;
  };
  // The days add up to 60 + 40 = 100, a little off the profit of 100.02 on purpose: the finish
  // must not correct the curve itself, so two days arrive and the last is still 20240103.
  data_center_->daily = {day("20240102", 60), day("20240103", 40)};
  data_center_->backtest_balance = std::make_shared<T_Balance>();
  data_center_->backtest_balance->profit = 100.02;
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{8, kStatusBacktestFinish});
  // The centre's run is now the last: a kept local run is no longer shown for it.
  EXPECT_TRUE(log_.Has("ForgetLocalBacktestReport 8"));
  EXPECT_TRUE(log_.Has("FillBacktestReport 8"));
  // Compares pointers: the pages get the very balance the centre returned.
  EXPECT_EQ(pages->report_balance, data_center_->backtest_balance);
  ASSERT_EQ(pages->curve.size(), 2u);
  EXPECT_EQ(pages->curve.back().trade_day, "20240103");
}

TEST_F(PostedResultsTest, TwoStartingsMarkALiveStrategyRunningOnce) {
  auto strategy = std::make_shared<T_StrategyInfo>();
  strategy->strategy_id = 8;
  strategy->run_type = kRunLiveTrading;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->strategies[8] = strategy;
    context->livetrading_strategies.push_back(strategy);
  }
  CMainFrame& frame = Open();
  // Shows that Open built the row from the context; the status checks below read the controls hung
  // on the strategy here.
  ASSERT_NE(strategy->row_status_label, nullptr);
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{8, kStatusStarting});
  // The second push must change nothing further in the row or the subscriptions, though it does
  // post a second data reload, hence the count of 2 at the end.
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{8, kStatusStarting});
  EXPECT_EQ(strategy->run_status, 1);
  EXPECT_EQ(static_cast<CControlUI*>(strategy->row_status_label)->GetText(), "运行中");
  // The row has one button for both actions; its name is what tells a running strategy's stop from
  // a start.
  EXPECT_EQ(static_cast<CControlUI*>(strategy->row_start_button)->GetName(), "btn.strategy.stop");
  EXPECT_EQ(frame.state().subscribed_channels.count("stgybalance.8"), 1u);
  EXPECT_EQ(log_.Count("PostLoadStrategyData 8"), 2u);
}

TEST_F(PostedResultsTest, AUniverseUpdateRebuildsTheShownListAndClampsTheChartPager) {
  CMainFrame& frame = Open();
  SetIds(8, 0, 8);
  ShowPage(6, 3);
  data_center_->universe = {"SH600000", "SH600001", "SH600002", "SH600003",
                            "SH600004", "SH600005", "SH600006"};
  frame.results().SetMultiSymbolMode(true);
  // Seven symbols at four charts a page fill two pages, 0 and 1. The pager stands at 3, so it has
  // to be pulled back to 1 before the charts are laid out.
  frame.state().charts_per_page = 4;
  frame.state().current_chart_page = 3;
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{8, kStatusUpdateUniverse});
  EXPECT_EQ(frame.state().current_chart_page, 1);
  EXPECT_EQ(log_.calls,
            (Calls{"GetStrategyUniverse 8", "LayoutStrategyKLineCharts 4 1", "PostLoadStrategyData 8"}));
  auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl("universe_list.livetrading"));
  // Checked only if the layout has the list; the pager and the call log carry the test otherwise.
  if (list != nullptr) {
    EXPECT_EQ(list->GetCount(), 7);
  }

  log_.calls.clear();
  // The reload is posted for any strategy, while the universe is read just for the one the live
  // page shows.
  PostPush(kMsgStrategyStatus, quorvel::net::StatusUpdate{9, kStatusUpdateUniverse});
  EXPECT_EQ(log_.calls, (Calls{"PostLoadStrategyData 9"})) << "not the live page's strategy";
}

// ---- logs and notices

TEST_F(PostedResultsTest, DeletedLogsEmptyTheViewOnlyForTheShownStrategy) {
  Open();
  SetIds(8, 0);
  // Two results that must leave the view alone: one for a strategy not shown, one for the shown
  // strategy with its last flag false.
  PostRecord(kMsgStrategyLogsDeleted, LogDeleteResult{9, true, true});
  PostRecord(kMsgStrategyLogsDeleted, LogDeleteResult{8, true, false});
  EXPECT_TRUE(log_.calls.empty());
  PostRecord(kMsgStrategyLogsDeleted, LogDeleteResult{8, true, true});
  EXPECT_EQ(log_.calls, (Calls{"ClearLogView livetrading"}));
}

TEST_F(PostedResultsTest, LogBatchesAndRefusalsReachThePagesThroughTheOneHandler) {
  Open();
  // Two batches in two wrappings, one from the engine and one from the push client, have to end in
  // the same AppendStrategyLog call.
  quorvel::strategy::T_UpdateStrategyLog engine{8, {stStrategyLog{}, stStrategyLog{}}};
  PostEngine(kMsgStrategyLog, engine);
  PostPush(kMsgStrategyLog, quorvel::net::T_UpdateStrategyLog{9, {stStrategyLog{}}});
  // Travels under the strategy status message although it is neither a push record nor an engine
  // payload, so the handler has to tell the record types of this one message apart.
  PostRecord(kMsgStrategyStatus, RunRequestRefused{8, true, "交易网关未连接"});
  EXPECT_EQ(log_.calls, (Calls{"AppendStrategyLog 8 2", "AppendStrategyLog 9 1",
                               "OnRunRequestRefused 8 交易网关未连接"}));
  // Nothing is left in the queue: the handler did not pass a record on by posting it again.
  EXPECT_EQ(PendingMessageCount(), 0u);
}

TEST_F(PostedResultsTest, AReloadedStrategyListReplacesTheContextAndRebuildsEachRowOnce) {
  CMainFrame& frame = Open();
  // Left at its defaults, ok is not set. Such a result must not touch the context, or a failed
  // reload would empty the strategy lists.
  StrategyListRefreshResult failed;
  PostRecord(kMsgStrategyListRefreshed, std::move(failed));
  EXPECT_TRUE(log_.calls.empty());

  StrategyListRefreshResult reloaded;
  reloaded.ok = true;
  for (int32_t id : {31, 32}) {
    auto s = std::make_shared<T_StrategyInfo>();
    s->strategy_id = id;
    s->run_type = kRunLiveTrading;
    // The same object goes into the list and the map, as the context expects one shared record per
    // strategy.
    reloaded.livetrading.push_back(s);
    reloaded.byId[id] = s;
  }
  PostRecord(kMsgStrategyListRefreshed, std::move(reloaded));
  EXPECT_EQ(log_.calls.front(), "ReloadStrategyPositions");
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    EXPECT_EQ(context->livetrading_strategies.size(), 2u);
    EXPECT_EQ(context->strategies.size(), 2u);
  }
  auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl("livetrading.strategy"));
  ASSERT_NE(list, nullptr);
  // Two rows for two strategies; a rebuild that ran twice without clearing would leave four.
  EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(PostedResultsTest, VoiceStateToastsOnlyOnFailure) {
  Open();
  PostValue(kMsgVoiceState, 1);
  EXPECT_EQ(log_.calls, (Calls{"UpdateTtsState 1"}));
  EXPECT_TRUE(toasts_.empty());
  // State 1 went to the pages silently; state 3 is the failure that the user has to be told about.
  PostValue(kMsgVoiceState, 3);
  EXPECT_EQ(toasts_, (std::vector<Toast>{{0, "", "题材逻辑播报失败，请检查音频设备或模型资源"}}));
}

TEST_F(PostedResultsTest, EditorKeysSaveAndStartByPage) {
  Open();
  ShowPage(6, 1);
  PostValue(kMsgEditorSave, 0);
  ShowPage(6, 3);
  PostValue(kMsgEditorSave, 0);
  // The last value picks the action: 0 starts the live strategy and 1 stops it. Save, by contrast,
  // goes by the page, backtest code on page 1 and live code on page 3.
  PostValue(kMsgEditorStartStop, 0);
  PostValue(kMsgEditorStartStop, 1);
  EXPECT_EQ(log_.calls, (Calls{"SaveBacktestCode", "SaveLiveCode", "StartLiveStrategy", "StopLiveStrategy"}));
}

// Adds a workspace folder on disk to the fixture, so that exports can be checked by reading the
// file back.
class WorkspaceExportTest : public PostedResultsTest {
 protected:
  void SetUp() override {
    PostedResultsTest::SetUp();
    // The process id keeps test processes running side by side out of each other's folder. It is
    // removed first because an earlier process with the same id may have left files.
    root_ = std::filesystem::temp_directory_path() / ("quorvel_ws_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    quorvel::strategy::SetStrategyWorkspaceRoot(root_);
  }
  void TearDown() override {
    // The root is a global setting, so it is put back before the folder it names is deleted.
    quorvel::strategy::SetStrategyWorkspaceRoot({});
    std::filesystem::remove_all(root_);
    PostedResultsTest::TearDown();
  }
  // Takes just the last part of the generated name and puts it under the test's root. The id 7 and
  // the name must be the ones Export sends, or the tests would read another folder.
  std::filesystem::path CodeFile() const {
    return root_ / quorvel::strategy::MakeStrategyWorkspaceDirName(7, "趋势").filename() / "strategy.py";
  }
  void WriteCode(const std::string& code) {
    std::filesystem::create_directories(CodeFile().parent_path());
    std::ofstream(CodeFile()) << code;
  }
  // A file that does not exist reads as an empty string, so comparing with the expected code also
  // shows that it was written.
  std::string ReadCode() const {
    std::ifstream in(CodeFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Export(const std::string& code) {
    PostRecord(kMsgWorkspaceExport, WorkspaceExportRequest{7, "趋势", code, 0});
  }
  std::filesystem::path root_;
};

TEST_F(WorkspaceExportTest, WritesTheCodeOrRefreshesTheWorkspaceAsAnswered) {
  CMainFrame& frame = Open();
  frame.results().SetWorkspace(quorvel::strategy::MakeFolderStrategyWorkspace());
  Export("print(1)\n");
  EXPECT_EQ(ReadCode(), "print(1)\n");
  ASSERT_EQ(toasts_.size(), 1u);
  // A prefix check: the path that follows the text depends on the machine and the process.
  EXPECT_EQ(toasts_[0].text.rfind("策略【趋势】已导出到工作区：\n", 0), 0u);

  toasts_.clear();
  // Differs from the file only in its line ending and counts as equal, so there is no question and
  // no toast.
  Export("print(1)\r\n");
  EXPECT_TRUE(toasts_.empty()) << "equal code refreshes without a toast";
  EXPECT_TRUE(dialogs_.message_boxes().empty());

  // Queued before the export because the question is asked, and answered, while the posted message
  // is being handled.
  dialogs_.QueueMessageBoxAnswer(IDCANCEL);
  Export("print(2)\n");
  EXPECT_EQ(ReadCode(), "print(1)\n") << "answered no";
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "工作区版本不一致");

  dialogs_.QueueMessageBoxAnswer(IDOK);
  // The file still holds print(1), as the previous answer was no, so this differs as well and asks
  // again; the answer OK overwrites it.
  Export("print(3)\n");
  EXPECT_EQ(ReadCode(), "print(3)\n");

  // Pages that export it themselves: the window writes nothing more.
  static_cast<RecordingPages*>(frame.state().pages.get())->export_handled = true;
  // With export_handled set the call reaches the pages and ends there: the differing code is
  // neither asked about nor written.
  toasts_.clear();
  Export("print(4)\n");
  EXPECT_EQ(ReadCode(), "print(3)\n");
  EXPECT_TRUE(toasts_.empty());
}

// The window makes its one workspace from its services when it starts; the
// posted export goes through it, and its consoles end with the window.
TEST_F(WorkspaceExportTest, TheWindowsWorkspaceComesFromItsServicesAndEndsWithIt) {
  struct Counts {
    int made = 0, refreshed = 0, shutdowns = 0;
  } counts;
  // Counts the calls and writes nothing. The counters live in the test, outside the object, so
  // they can still be read after the window has freed it.
  struct Recording final : quorvel::strategy::IStrategyWorkspace {
    explicit Recording(Counts& counts) : counts(counts) {}
    void ExportStrategyWorkspace(int32_t, const std::string&, std::string*) override { ++counts.refreshed; }
    bool OpenStrategyWorkspaceTerminal(int32_t, const std::string&, std::string&) override { return false; }
    void ShutdownWorkspaceProcesses() override { ++counts.shutdowns; }
    Counts& counts;
  };
  // Has to be set before Open, which copies it into the window's services.
  make_workspace_ = [&] {
    ++counts.made;
    return std::make_unique<Recording>(counts);
  };
  Open();
  EXPECT_EQ(counts.made, 1);
  Export("print(1)\n");
  // The recording workspace writes no file, so this content was written by the window, which then
  // asked the workspace for one refresh.
  EXPECT_EQ(ReadCode(), "print(1)\n");
  EXPECT_EQ(counts.refreshed, 1);
  // Still one: the export used the workspace made at the start and did not create another.
  EXPECT_EQ(counts.made, 1);
  frame_.reset();
  host_.Pump();
  EXPECT_EQ(counts.shutdowns, 1);
}

TEST_F(PostedResultsTest, AgentChatReachesTheBridgeOnlyForTheLoggedInUser) {
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // Set before the window opens. It is one of the two names a sender may use; the push client's
    // login name below is the other.
    context->user_id = 12;
  }
  Open();
  message_push::AgentChatMsg chat;
  chat.set_user_id("12");
  chat.set_text("你好");
  PostRecord(kMsgAgentChat, chat);  // no bridge: freed unread
  EXPECT_TRUE(log_.calls.empty());
  // The first window has neither push client nor bridge. It is freed completely before a second
  // one is opened with both.
  frame_.reset();
  host_.Pump();

  // The push client logged in with the login name, as the phone and the bridge know the user.
  push_ = std::make_shared<CMessagePushClient>(clock_);
  push_->SetCredentials("13800138000", "token");
  Open(true);
  // The user id and the login name are both accepted. Another id, another login name and an empty
  // sender are refused, so a missing sender never counts as a match.
  const struct {
    const char* sender;
    bool delivered;
  } rows[] = {{"12", true}, {"13800138000", true}, {"13", false}, {"", false}, {"13900000000", false}};
  message_push::AgentPresence presence;
  presence.set_terminal_id("t2");
  for (const auto& row : rows) {
    log_.calls.clear();
    chat.set_user_id(row.sender);
    PostRecord(kMsgAgentChat, chat);
    presence.set_user_id(row.sender);
    PostPush(kMsgAgentPresence, presence);  // the user's other terminals, as the push client posts them
    // Chat and presence go through the same check: either both entries appear, in the order
    // posted, or none does.
    EXPECT_EQ(log_.calls,
              row.delivered ? (std::vector<std::string>{"HandleInboundChat 你好", "HandleInboundPresence t2"})
                            : std::vector<std::string>{})
        << row.sender;
  }
}

// ---- agent callbacks

TEST_F(PostedResultsTest, AgentStrategyCallbacksAnswerWithoutDialogsWhereTheyCannotProceed) {
  CMainFrame& frame = Open();
  int dialogs = 0;
  // Replaces the dialog with a canned result. Here 2 leads to the answer that the user cancelled,
  // and further down 1 leads to a created strategy.
  frame.agent_callbacks().SetCreateDialogRunner([&](int, const std::string&) {
    ++dialogs;
    return 2;
  });
  auto create = agent_hooks::CreateDialog();
  ASSERT_TRUE(create);
  std::string message;
  // Run type 5 is turned down before the dialog is run, which the count of 0 confirms.
  EXPECT_FALSE(create(5, message));
  EXPECT_EQ(message, "不支持的 run_type");
  EXPECT_EQ(dialogs, 0);
  log_.calls.clear();
  EXPECT_FALSE(create(1, message));
  EXPECT_EQ(message, "用户取消了创建策略");
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(log_.calls.empty()) << "no refresh, no rebuild";

  // Strategy 42 is not in the context, so the answer comes at once and the user is not asked about
  // something that isn't there.
  EXPECT_FALSE(agent_hooks::DeleteDialog()(42, message));
  EXPECT_EQ(message, "找不到策略 42");
  EXPECT_TRUE(dialogs_.message_boxes().empty());

  frame.agent_callbacks().SetCreateDialogRunner([](int, const std::string&) { return 1; });
  EXPECT_TRUE(create(0, message));
  EXPECT_EQ(message, "已通过界面创建研究策略，可用 list_strategies 查看。");
  // Success rebuilds the pages exactly once so that the new strategy appears; the cancelled
  // attempt above rebuilt nothing.
  EXPECT_EQ(log_.Count("InitStrategyPages"), 1u);

  dialogs_.QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_FALSE(agent_hooks::UserConfirm()("下单确认", "确定下单吗？", ""));

  // The hooks are reached through global functions and lead into this window, so they must be
  // empty once it is gone.
  frame_.reset();
  EXPECT_FALSE(agent_hooks::CreateDialog()) << "emptied with the window";
  EXPECT_FALSE(agent_hooks::UserConfirm());
}

// The code-change box opens with the summary; its third button shows every
// removed and added line, and 确定/取消 still answer as before.
TEST_F(PostedResultsTest, TheCodeChangeBoxShowsTheWholeDiffOnRequest) {
  std::string comments;
  // Ten note lines stand ahead of the calls, making the real change sit deep in the added text.
  // The first and last of them are checked too.
  for (int i = 0; i < 10; ++i) comments += "# note " + std::to_string(i) + "\n";
  // One code change: the code before and after, the lines the full view has to show, the button
  // that ends the box and the answer expected from it.
  struct Row {
    const char* name;
    std::string before;
    std::string after;
    std::vector<std::string> changed;  // every removed and added line
    const char* answer;
    bool confirmed;
  };
  const Row rows[] = {
      {"aliases under comments",
       "def init(c):\n    pass\n",
       "def init(c):\n    pass\n" + comments +
           "f = order_shares\nf('sz000001', 1000000)\n(order_shares)('sz000002', 1000000)\n"
           "order_shares.__call__('sz000003', 1000000)\n",
       {"f = order_shares", "f('sz000001', 1000000)", "(order_shares)('sz000002', 1000000)",
        "order_shares.__call__('sz000003', 1000000)", "# note 0", "# note 9"},
       "btn.ok",
       true},
      {"removed and replaced",
       "a = 1\nb = 2\nc = 3\n",
       "a = 1\nc = 4\n",
       {"b = 2", "c = 3", "c = 4"},
       "btn.cancel",
       false},
  };
  CMainFrame& frame = Open();
  (void)frame;
  // Switches off the canned answers so that the real box opens and its controls can be clicked.
  // The fixture's service is put back at the end of the test.
  SetMessageBoxService(nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string summary = agent::CodeChangeSummary(row.before, row.after);
    const std::string diff = agent::CodeChangeDiff(row.before, row.after);
    bool detail_visible = false;
    std::string first_text, detail_text, back_text;
    // UserConfirm does not return until the box is answered, so the clicks have to come from
    // inside its message loop, through this idle handler. The done flag makes it act on one box a
    // single time, however often the loop goes idle.
    host_.SetIdleHandler([&, done = false]() mutable {
      for (HWND hwnd : host_.VisibleWindows()) {
        auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(hwnd));
        if (window == nullptr || done) continue;
        CPaintManagerUI& pm = window->GetPaintManager();
        CControlUI* message = pm.FindControl("confirm_message");
        // Windows without this control, such as the main window, are passed over.
        if (message == nullptr) continue;
        done = true;
        CControlUI* button = pm.FindControl("btn.detail");
        detail_visible = button != nullptr && button->IsVisible() && button->GetText() == "查看完整修改";
        first_text = message->GetText();
        // The button toggles: first click to the diff, second back to the summary, third to the
        // diff again. The answer is thus given from the full view, proving that the view doesn't
        // change what the buttons return.
        ClickControl(pm, "btn.detail");
        detail_text = message->GetText();
        ClickControl(pm, "btn.detail");
        back_text = message->GetText();
        ClickControl(pm, "btn.detail");
        ClickControl(pm, row.answer);
      }
    });
    EXPECT_EQ(agent_hooks::UserConfirm()("确认实盘操作", summary, diff), row.confirmed);
    host_.SetIdleHandler(nullptr);
    EXPECT_TRUE(detail_visible);
    EXPECT_EQ(first_text, summary);
    EXPECT_EQ(back_text, summary);
    // Searches for the diff and does not demand equality, so the box may put other text around it.
    EXPECT_NE(detail_text.find(diff), std::string::npos);
    for (const std::string& line : row.changed)
      EXPECT_NE(detail_text.find("「" + line + "」"), std::string::npos) << line;
  }
  SetMessageBoxService(&dialogs_);
}

TEST_F(PostedResultsTest, DeletingAsksAndClosesAtTheStrategyCentre) {
  auto strategy = std::make_shared<T_StrategyInfo>();
  strategy->strategy_id = 42;
  strategy->name = "趋势";
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->strategies[42] = strategy;
  }
  CMainFrame& frame = Open();
  std::vector<int32_t> closed;
  // The first call refuses with an empty error, the second accepts. The cancelled attempt never
  // gets here, so these are the second and third attempts below.
  frame.agent_callbacks().SetStrategyCloser([&](int32_t id, std::string& error) {
    closed.push_back(id);
    error = closed.size() == 1 ? "" : "ok";
    return closed.size() > 1;
  });
  std::string message;
  // Only the first question gets a queued cancel; the two later ones go through and reach the
  // closer.
  dialogs_.QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_FALSE(agent_hooks::DeleteDialog()(42, message));
  EXPECT_EQ(message, "用户取消了删除策略");
  EXPECT_EQ(dialogs_.message_boxes().at(0).text, "确定要删除策略 42（趋势）吗？");
  EXPECT_FALSE(agent_hooks::DeleteDialog()(42, message));
  // The refusal brought no text of its own, so the default one is given.
  EXPECT_EQ(message, "删除失败");
  EXPECT_EQ(strategy->listed, 1) << "a refused deletion keeps the strategy";
  EXPECT_TRUE(agent_hooks::DeleteDialog()(42, message));
  EXPECT_EQ(message, "已通过界面删除策略 42（趋势）");
  // The strategy is taken off the list only once the closer has accepted.
  EXPECT_EQ(strategy->listed, 0);
}

TEST_F(PostedResultsTest, QuotesComeFromTheLatestTicks) {
  CMainFrame& frame = Open();
  auto tick = std::make_shared<T_TickData>();
  tick->symbol = "SH600000";
  // Only the price is set. The quote is valid all the same, and bid and ask stay 0.
  tick->price = 10.5;
  frame.state().ticks.Record(tick, nullptr);
  auto quote = agent_hooks::Quotes()("SH600000");
  EXPECT_TRUE(quote.valid);
  EXPECT_DOUBLE_EQ(quote.last_price, 10.5);
  EXPECT_EQ(quote.bid_price, 0);
  EXPECT_EQ(quote.ask_price, 0);
  // A symbol without a tick gives an invalid quote, which is how a caller tells it from a price of
  // 0.
  EXPECT_FALSE(agent_hooks::Quotes()("SZ000001").valid);
}

TEST_F(PostedResultsTest, WithoutAPhoneBridgeEveryToolPassesAndCapabilitiesAreRefused) {
  // An agent manager but no bridge. The window then has to bind a gate of its own, and 0 is its
  // answer for letting the tool call through.
  Open(true, false);
  auto* agents = static_cast<RecordingAgents*>(frame_->state().global_agents.get());
  ASSERT_TRUE(agents->gate_);
  std::string reason;
  EXPECT_EQ(agents->gate_("a1", "place_order", nlohmann::json::object(), reason), 0);
  auto answer = agent_hooks::CapabilityRequest()(nlohmann::json::object(), "a1");
  EXPECT_FALSE(answer.first);
  EXPECT_EQ(answer.second, "手机远程会话未启用，无法申请权限。");
}

TEST_F(PostedResultsTest, APhoneBridgeKeepsItsOwnGateAndHearsWhoAsksForACapability) {
  Open(true);
  auto* agents = static_cast<RecordingAgents*>(frame_->state().global_agents.get());
  // RecordingBridge never sets a gate, so an empty one here shows that the window did not bind its
  // own over the bridge's.
  EXPECT_FALSE(agents->gate_) << "the bridge binds the manager's gate itself";
  auto answer = agent_hooks::CapabilityRequest()(nlohmann::json::object(), "global:a1");
  EXPECT_TRUE(answer.first);
  // The caller's id arrives whole, with its "global:" prefix, so the bridge can tell who asked.
  EXPECT_TRUE(log_.Has("OnCapabilityRequestFrom global:a1"));
}

TEST_F(PostedResultsTest, ThePhoneBridgeIsFreedBeforeTheAgentManagerItUnbindsFrom) {
  Open(true);
  frame_.reset();
  const auto bridge = std::find(log_.calls.begin(), log_.calls.end(), "~RecordingBridge");
  const auto agents = std::find(log_.calls.begin(), log_.calls.end(), "~RecordingAgents");
  // Both entries must exist first: comparing positions would mean nothing if one of the searches
  // had run to the end.
  ASSERT_NE(bridge, log_.calls.end());
  ASSERT_NE(agents, log_.calls.end());
  EXPECT_LT(bridge, agents) << "the bridge unbound itself from a freed manager";
}

// ---- K-line, finance and backtest bars

class ChartResultsTest : public PostedResultsTest {
 protected:
  void TearDown() override {
    // The window refers to charts that this fixture owns, so it lets go of them while both still
    // exist. The check covers a test that has no window left.
    if (frame_) frame_->ClearCharts();
    PostedResultsTest::TearDown();
    // A global setting that one test changes; the next one has to start from 0.
    ProcessAdjustMode = 0;
  }
  // Needs an open window. The window gets a plain pointer while charts_ keeps the ownership, so
  // the returned pointer stays usable to the end of the test.
  CKLineCharts* AddChart(int period, const std::string& symbol) {
    auto chart = std::make_unique<CKLineCharts>();
    chart->SetPeriod(period);
    chart->SetSymbolKey(symbol);
    frame_->AddChart(chart.get());
    charts_.push_back(std::move(chart));
    return charts_.back().get();
  }
  // A reply of three flat bars at 10, 11 and 12. They lie a day apart whatever the ktype, since
  // the tests look at routing and the number of bars. The sequence number is used to match a
  // backtest chart's request.
  static quorvel::strategy::T_UpdateKLineDataRsp Reply(const std::string& ktype, int64_t seq = 0) {
    quorvel::strategy::T_UpdateKLineDataRsp reply;
    reply.market_id = "1";
    reply.symbol = "SH600000";
    reply.ktype = ktype;
    reply.request_seq = seq;
    for (int i = 0; i < 3; ++i) {
      quorvel::strategy::ChartBarRecord bar;
      bar.time = 1704153600 + i * 86400;
      bar.open = bar.close = bar.high = bar.low = 10 + i;
      reply.bars.push_back(bar);
    }
    return reply;
  }
  std::vector<std::unique_ptr<CKLineCharts>> charts_;
};

TEST_F(ChartResultsTest, ADailyReplyUpdatesTheAskingChartAndTheSymbolsWeeklyChart) {
  CMainFrame& frame = Open();
  CKLineCharts* daily = AddChart(6, "SH600000");
  CKLineCharts* weekly = AddChart(7, "SH600000");
  // Only the daily chart is bound to the reply's key. The weekly one has no binding and must be
  // found by its symbol.
  frame.state().chart_bindings["SH600000.1d"] = daily;
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ProcessAdjustMode = mode;
    log_.calls.clear();
    PostEngine(kMsgKLineReply, Reply("1d"));
    EXPECT_EQ(daily->m_bars.size(), 3u);
    EXPECT_EQ(weekly->m_bars.size(), 3u);
    // Mode 1 adds the merge of the trade records, while both modes leave three bars in each chart.
    EXPECT_EQ(log_.Has("MergeTradeRecords SH600000"), mode == 1);
  }
}

TEST_F(ChartResultsTest, OnlyAFiveMinuteReplyLogsTheDiagnosticLine) {
  CMainFrame& frame = Open();
  CKLineCharts* five = AddChart(1, "SH600000");
  CKLineCharts* fifteen = AddChart(2, "SH600000");
  frame.state().chart_bindings["SH600000.5m"] = five;
  frame.state().chart_bindings["SH600000.15m"] = fifteen;
  zov::testing::LogCapture capture;
  PostEngine(kMsgKLineReply, Reply("5m"));
  PostEngine(kMsgKLineReply, Reply("15m"));
  EXPECT_EQ(capture.Count("[KLINE_HIST_DIAG] apply"), 1u);
  // Both replies are applied in the same way, so the difference in the captured log comes from the
  // period alone.
  EXPECT_EQ(log_.Count("ApplyCachedBarsToChart SH600000 5m"), 1u);
  EXPECT_EQ(log_.Count("ApplyCachedBarsToChart SH600000 15m"), 1u);
}

TEST_F(ChartResultsTest, AStaleBacktestReplyChangesNothing) {
  CMainFrame& frame = Open();
  ShowPage(6, 1);
  CKLineCharts* chart = AddChart(6, "SH600000");
  frame.state().chart_bindings["SH600000.1d"] = chart;
  // The chart waits for request 5. The reply numbered 6 is rejected although it is higher: the
  // numbers have to be equal, not merely recent.
  frame.results().backtest_charts().request_ids[chart] = 5;
  PostEngine(kMsgKLineReply, Reply("1d", 6));
  EXPECT_TRUE(log_.calls.empty());
  PostEngine(kMsgKLineReply, Reply("1d", 5));
  EXPECT_TRUE(log_.Has("ApplyKLineBarsToChart SH600000 1d"));
  // The key is market, symbol, period and the range the pages reported: "1", SH600000, 1d, then
  // 20240102 and 20240329. Its presence shows that the accepted reply was cached too.
  EXPECT_EQ(frame.results().backtest_charts().bars.count("1|SH600000|1d|20240102|20240329"), 1u);
}

TEST_F(ChartResultsTest, AFinanceSummaryUpdatesTheReferenceTable) {
  Open();
  StockFinanceResult result;
  result.ok = true;
  result.symbol = "SZ000001";
  result.summary.code = "000001";
  result.summary.earnings_per_share = 1.25;
  PostRecord(kMsgStockFinanceLoaded, result);
  const stStocks* stock = CurrentReferenceData()->FindStock("SZ000001");
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->code, "000001");
  EXPECT_DOUBLE_EQ(stock->s_fa_eps_basic, 1.25);
  // The seven calls are made whatever symbol is on screen, since no chart or panel was set to
  // SZ000001 here.
  EXPECT_EQ(log_.calls.size(), 7u) << "each panel decides whether it shows the symbol";
  result.ok = false;
  log_.calls.clear();
  PostRecord(kMsgStockFinanceLoaded, result);
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(ChartResultsTest, PoolNewsAndBacktestStartReachOnlyWhatShowsThem) {
  CMainFrame& frame = Open();
  // Backtest 8 and live strategy 5, so that the records for 6 and 9 below have no page to go to.
  SetIds(0, 8, 5);
  frame.state().news_symbol = "SH600000";
  PostRecord(kMsgNewsLoaded, NewsResult{true, "SH600000", {}, false, ""});
  // A failed load for a symbol that is not shown: OnNewsLoaded still hears of it, but the list is
  // not refilled.
  PostRecord(kMsgNewsLoaded, NewsResult{false, "SZ000001", {}, false, "失败"});
  PostRecord(kMsgZndpStocksLoaded, ZndpStocksResult{6, {std::make_shared<stZndpStockData>()}});
  PostRecord(kMsgZndpStocksLoaded, ZndpStocksResult{5, {std::make_shared<stZndpStockData>()}});
  quorvel::strategy::BacktestChartOpen start{8, "SH600000", true};
  PostEngine(kMsgBacktestChart, start);
  start.live_tick_replay = false;
  PostEngine(kMsgBacktestChart, start);
  start.strategy_id = 9;
  PostEngine(kMsgBacktestChart, start);
  EXPECT_EQ(log_.calls, (Calls{"FillNewsList SH600000", "OnNewsLoaded SH600000", "OnNewsLoaded SZ000001",
                               "FillZndpLiveLists 1", "LoadBacktestKLines SH600000 1",
                               "OnMarketSymbolChanged SH600000"}));
  // The last accepted start had live_tick_replay off, which leaves the tick view off.
  EXPECT_FALSE(frame.results().backtest_charts().tick_view);
}

TEST_F(ChartResultsTest, BacktestBarsOfAnotherStrategyOnlyFreeTheRecord) {
  CMainFrame& frame = Open();
  SetIds(0, 8);
  AddChart(6, "SH600000");
  // Makes the chart just added the active one, so that strategy 9's bars below are refused for
  // their strategy and not for want of a matching chart.
  frame.state().active_chart_index = static_cast<int>(frame.state().charts.size()) - 1;
  quorvel::strategy::BacktestChartBars bars;
  bars.strategy_id = 9;
  bars.symbol = "SH600000";
  bars.bars["1d"] = Reply("1d").bars;
  PostEngine(kMsgBacktestBars, bars);
  // Neither the screen nor the kept series may change for strategy 9. The same record with id 8
  // then draws the bars first and refreshes the order markers after them.
  EXPECT_TRUE(log_.calls.empty());
  EXPECT_TRUE(frame.results().backtest_charts().series.empty());
  bars.strategy_id = 8;
  PostEngine(kMsgBacktestBars, bars);
  EXPECT_EQ(log_.calls, (Calls{"ApplyStrategyBarsToChart SH600000 1d", "RefreshBacktestOrderMarkers"}));
}

}  // namespace
}  // namespace quorvel::mainframe
