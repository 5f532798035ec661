// The backtest page: its parameters, starting and stopping runs through a
// recorded local engine, and the report a local or finished run leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/setting_keys.h"
#include "app/shell/cef_control_ui.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/results/result_records.h"
#include "mainframe/results/result_services.h"
#include "pages/backtest/backtest_report.h"
#include "pages/backtest/backtest_run.h"
#include "pages/frame/page_model.h"
#include "pages/lists/overview_metrics.h"
#include "pages_test_support.h"
#include "quorvel/net/push_records.h"
#include "strategy/backtest_report.h"
#include "strategy/ledger_records.h"
#include "strategy/window_poster.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/popup_menu.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;

namespace {

using namespace zov::uikit;
using zov::browser::BridgeArg;
using zov::browser::FakeWebView;

// BacktestDateDigits drops what is not a digit and keeps the result when exactly eight digits
// remain: "2024/01/02 " gives "20240102" despite the slashes and the trailing space. "2024-1-2"
// leaves six digits and "202401021" has nine, so both give an empty string, which stands for an
// unusable date.
TEST(BacktestParamsTest, DatesKeepTheirDigitsWhenThereAreEight) {
  struct Case {
    const char* text;
    const char* digits;
  } cases[] = {{"2024-01-02", "20240102"},  {"20240112", "20240112"}, {"2024-1-2", ""}, {"", ""},
               {"2024/01/02 ", "20240102"}, {"202401021", ""}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(BacktestDateDigits(row.text), row.digits);
  }
}

// The speed lives in the button's text, so the number must survive the trip both ways. A negative
// number or a text without a leading number reads as 0, the unlimited speed. The other way, 300 is
// not among the choices, so its button text falls back to the one for 0.
TEST(BacktestParamsTest, SpeedsReadFromTheButtonAndShowAsTheirChoice) {
  EXPECT_EQ(LeadingNumber("500 ▼"), 500);
  EXPECT_EQ(LeadingNumber("0 不限速 ▼"), 0);
  EXPECT_EQ(LeadingNumber("-200 ▼"), 0);
  EXPECT_EQ(LeadingNumber("快"), 0);
  EXPECT_EQ(ReplaySpeedButtonText(2000), "2000 ▼");
  EXPECT_EQ(ReplaySpeedButtonText(300), "0 不限速 ▼");
  // The menu hands back these command ids and ApplyReplaySpeedChoice takes them, so the range 3100
  // to 3105 has to stay in step with the menu tests below, which use 3103 for 500.
  EXPECT_EQ(kReplaySpeedChoices.front().command, 3100u);
  EXPECT_EQ(kReplaySpeedChoices.back().command, 3105u);
}

// Puts the whole day's profit into long_pl. Tests that read a curve back therefore look at long_pl
// as well, and commission stays 0 unless a test asks for it.
DailyPlEntry Day(const char* day, double pl, double commission = 0) {
  DailyPlEntry entry;
  entry.trade_day = day;
  entry.long_pl = pl;
  entry.commission = commission;
  return entry;
}

TEST(BacktestReportTest, CurveEndsAtTheReportedProfit) {
  struct Case {
    const char* name;
    std::vector<DailyPlEntry> days;
    double profit;
    size_t size;
    double appended;
  } cases[] = {
      {"gap of 0.02 appended", {Day("20240102", 60), Day("20240103", 40)}, 100.02, 3, 0.02},
      {"gap within 0.01 kept", {Day("20240102", 1000)}, 1000.005, 1, 0},
      {"profit of 1100", {Day("20240102", 1000)}, 1100, 2, 100},
      {"empty series", {}, 50, 1, 50},
  };
  for (Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Read before the call, because reconciling changes row.days in place. The added day must
    // carry the trade day of the one before it, or an empty one when the series had no days.
    const std::string last_day = row.days.empty() ? "" : row.days.back().trade_day;
    ReconcileDailySeries(row.days, row.profit, 7);
    ASSERT_EQ(row.days.size(), row.size);
    if (row.appended != 0) {
      EXPECT_NEAR(row.days.back().long_pl, row.appended, 1e-9);
      EXPECT_EQ(row.days.back().trade_day, last_day);
      EXPECT_EQ(row.days.back().strategy_id, 7);
    }
  }
}

// A single day gives no spread of returns, so the Sharpe ratio is absent rather than 0, while a
// drawdown can still be stated as 0. Callers have to tell "no value" from a real zero.
TEST(BacktestReportTest, RatiosFromDaysAndCloses) {
  const std::vector<DailyPlEntry> one_day = {Day("20240102", 100)};
  EXPECT_FALSE(ComputeSharpeRatio(one_day, 10000).has_value());
  EXPECT_DOUBLE_EQ(ComputeMaxDrawdown(one_day, 10000), 0);
  // One day: the whole-period form needs a balance; without one there is none.
  EXPECT_FALSE(ComputeAnnualReturn(one_day, 10000, nullptr).has_value());

  // Starting at 10000 the equity runs 11000, 8800, 9900. The deepest fall is from the peak of
  // 11000 to 8800, so the drawdown is 2200 / 11000 = 0.2, measured against the peak and not
  // against the starting cash.
  const std::vector<DailyPlEntry> days = {Day("d1", 1000), Day("d2", -2200), Day("d3", 1100)};
  EXPECT_NEAR(ComputeMaxDrawdown(days, 10000), 2200.0 / 11000, 1e-12);
  ASSERT_TRUE(ComputeAnnualReturn(days, 10000, nullptr).has_value());
  // Each day's return is taken on the equity that day began with: 0.1, -0.2 and 0.125. Their mean
  // times 252 trading days is 0.025 / 3 * 252 = 2.1.
  const double expected = ((0.1) + (-2200.0 / 11000) + (1100.0 / 8800)) / 3 * 252;
  EXPECT_NEAR(*ComputeAnnualReturn(days, 10000, nullptr), expected, 1e-9);
  EXPECT_TRUE(ComputeSharpeRatio(days, 10000).has_value());

  auto close = [](double profit, double commission, int openclose = 'C') {
    auto hold = std::make_shared<T_Hold>();
    hold->profit = profit;
    hold->commission = commission;
    hold->openclose = openclose;
    return hold;
  };
  // Results are judged after commission: 110 - 10 is a win of 100 and -40 - 10 a loss of 50, hence
  // a ratio of 2 and a win rate of one half. The 'O' row is an opening and must be left out;
  // counted, its 500 would raise the win rate to two thirds.
  const std::vector<std::shared_ptr<T_Hold>> closes = {close(110, 10), close(-40, 10), close(500, 0, 'O')};
  ASSERT_TRUE(ComputeProfitLossRatio(closes).has_value());
  EXPECT_NEAR(*ComputeProfitLossRatio(closes), 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(ComputeWinRate(closes), 0.5);
  // Without a losing close there is nothing to divide by, so the ratio has no value. The win rate
  // of an empty list is 0 instead of a division by zero.
  const std::vector<std::shared_ptr<T_Hold>> only_wins = {close(10, 0)};
  EXPECT_FALSE(ComputeProfitLossRatio(only_wins).has_value());
  EXPECT_DOUBLE_EQ(ComputeWinRate({}), 0);
}

// AddDay receives the running day count and the total value, and books the change since the
// previous total: 1010 - 1000 = 10, then 1005 - 1010 = -5. A count already seen returns false and
// adds no day, which lets the caller pass every summary on without filtering.
TEST(BacktestReportTest, LocalCurveAddsOneDayPerNewTradingDay) {
  LocalRunCurve curve;
  curve.Reset(7, 1000);
  EXPECT_TRUE(curve.AddDay(1, "20240102", 1010));
  EXPECT_FALSE(curve.AddDay(1, "", 1010));  // the final summary repeats the count
  EXPECT_TRUE(curve.AddDay(2, "20240103", 1005));
  ASSERT_EQ(curve.days().size(), 2u);
  EXPECT_DOUBLE_EQ(curve.days()[0].long_pl, 10);
  EXPECT_DOUBLE_EQ(curve.days()[1].long_pl, -5);
  EXPECT_EQ(curve.days()[1].trade_day, "20240103");
  EXPECT_DOUBLE_EQ(1000 + DailyNet(curve.days()[0]) + DailyNet(curve.days()[1]), 1005);
  // Reset drops the old days along with the base value, so a new run cannot continue the curve of
  // the one before.
  curve.Reset(8, 500);
  EXPECT_TRUE(curve.days().empty());
}

// The engine as the page drives it: every call recorded.
struct RunnerLog {
  // The counters tell a polite stop request from a blocking wait, and a start that was accepted
  // from one that was refused.
  int starts = 0;
  int stop_requests = 0;
  int waits = 0;
  bool running = false;
  // Set to false to play a run that outlasts the wait: StopAndWait then leaves running as it is
  // and reports failure.
  bool finishes_in_time = true;
  // A text here makes Start fail with that text as its error; empty means that starts are
  // accepted.
  std::string refusal;
  LocalBacktestRequest last;
};

// Stands in for the engine without running anything. A run "ends" here in StopAndWait alone, so a
// test decides how long it appears to last.
class RecordingRunner final : public ILocalBacktestRunner {
 public:
  // Keeps a reference and not a copy: the page takes ownership of the runner, and the test goes on
  // reading the log through its own object, which must outlive the runner's use.
  explicit RecordingRunner(RunnerLog& log) : log_(log) {}
  bool IsRunning() const override { return log_.running; }
  // Leaves running untouched, since asking for a stop does not yet mean that the run has ended.
  void RequestStop() override { ++log_.stop_requests; }
  bool StopAndWait(int timeout_ms) override {
    // Pins the page's waiting time; a changed timeout in the page fails here, in whichever test
    // presses run during a run.
    EXPECT_EQ(timeout_ms, 3000);
    ++log_.waits;
    if (log_.finishes_in_time) log_.running = false;
    return !log_.running;
  }
  bool Start(const LocalBacktestRequest& request, std::string& error) override {
    // Checked before anything is recorded, so a refused start leaves starts, last and running as
    // they were.
    if (!log_.refusal.empty()) {
      error = log_.refusal;
      return false;
    }
    ++log_.starts;
    log_.last = request;
    log_.running = true;
    return true;
  }

 private:
  RunnerLog& log_;
};

// A filled backtest order stamped like the bars (the exchange's wall clock read as UTC).
Py_StrategyOrderPtr FilledOrder(int32_t id, const std::string& datetime) {
  auto order = std::make_shared<Py_StrategyOrder>();
  order->orderid = id;
  order->symbol = "SH600000";
  order->datetime = datetime;
  // Ordered and traded quantity are equal, so the order counts as filled in full.
  order->qty = order->traded_qty = 100;
  order->status = 3;
  return order;
}

// Drives the page through its own controls, window messages and the editor's bridge. A local run
// takes a fixed order of steps: Prepare, RunBacktestCode, then AnswerCode, because the engine is
// not started until the code has arrived.
class BacktestPageTest : public testing::PagesTest {
 protected:
  void SetUp() override {
    // Set before the base set-up and before Open, so that the editors made there get a
    // FakeWebView; AnswerCode casts to that type and fails with any other view.
    quorvel::app::SetWebViewFactory([](HWND) { return std::make_unique<FakeWebView>(); });
    PagesTest::SetUp();
    AddToContext(testing::MakeStrategy(kStrategy, kRunBacktest));
    Open();
    pages_->backtest().SetLocalBacktestRunner(std::make_unique<RecordingRunner>(runner_));
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageBacktest);
  }
  void TearDown() override {
    // The base is torn down while the factory is still in place. The factory is shared by the
    // whole process, so it is cleared afterwards to keep it from reaching other tests.
    PagesTest::TearDown();
    quorvel::app::SetWebViewFactory(nullptr);
  }
  static void SelectBacktest(int32_t id) {
    auto context = T_UserContext::Instance();
    // The user context is one shared object, so both ids change under its mutex and a reader that
    // takes the lock never sees one without the other.
    std::lock_guard lock(context->mutex);
    context->current_backtest_id = id;
    context->current_strategy_id = id;
  }
  void Prepare(bool local, const char* start, const char* end) {
    SelectBacktest(kStrategy);
    auto* option = dynamic_cast<COptionUI*>(Find(local ? "bt.mode.local" : "bt.mode.remote"));
    // An ASSERT in a helper leaves the helper and not the test that called it; the test would go
    // on with the fields unset and fail again further down.
    ASSERT_NE(option, nullptr);
    option->Selected(true, false);
    Find("bt.init_cash")->SetText("1000000");
    Find("bt.start_dt")->SetText(start);
    Find("bt.end_dt")->SetText(end);
  }
  // The editor answers with its code; the run then starts.
  void AnswerCode(const std::string& code) {
    auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find("pyeditor.backtest"));
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<FakeWebView*>(editor->web_view());
    ASSERT_NE(view, nullptr);
    // Plays the page's script sending its text to the host. It has to come after RunBacktestCode,
    // which is what makes the page wait for the code.
    view->CallBridge("jsSendCodeToHost", {BridgeArg::String(code)});
  }
  // Takes the route a running engine's summaries take, through the frame's message queue. The
  // message owns its payload once posted, and nothing reaches the page until Pump runs, so the
  // results may be checked right after this call.
  void PostSummary(int32_t days, const std::string& trade_day, double total_value) {
    quorvel::strategy::PortfolioSummary summary;
    summary.trading_days = days;
    summary.trade_day = trade_day;
    summary.total_value = total_value;
    std::unique_ptr<quorvel::strategy::PostedPayload> payload =
        std::make_unique<quorvel::strategy::Posted<quorvel::strategy::PortfolioSummary>>(summary);
    ASSERT_TRUE(
        PostMessage(frame_->GetHWND(), quorvel::mainframe::kMsgPortfolioSummary, 0, std::move(payload)));
    host_.Pump();
  }
  std::string Cell(const char* list_name, int row) {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    if (list == nullptr || row >= list->GetCount()) return "<none>";
    auto* element = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
    auto* cells = element != nullptr ? dynamic_cast<CContainerUI*>(element->GetItemAt(0)) : nullptr;
    if (cells == nullptr || cells->GetCount() < 2) return "<none>";
    return cells->GetItemAt(1)->GetText();
  }

  // The id added to the context in SetUp. Finished runs and reports in these tests carry the same
  // id, so that they belong to the selected backtest.
  static constexpr int32_t kStrategy = 7;
  RunnerLog runner_;
};

// SetUp adds a strategy but selects none, so the first press is turned away with a notice. The
// recorded toasts join kind, title and text with a bar; the missing strategy gives kind 0 and the
// bad date kind 2.
TEST_F(BacktestPageTest, RefusesWithoutStrategyAndWithBadDates) {
  pages_->Backtest().RunBacktestCode();
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_.back(), "0|提示|请先选择一条历史回测策略");

  // "2024-1-2" comes down to six digits and is refused before the editor or the engine is
  // involved. The mode is stored ahead of that check, so the user's choice outlives a refused run.
  Prepare(true, "2024-1-2", "20240112");
  pages_->Backtest().RunBacktestCode();
  EXPECT_EQ(toasts_.back(), std::string("2|本地回测|") + kBacktestDateInvalid);
  EXPECT_EQ(runner_.starts, 0);
  // The choices were stored when the run was asked for.
  EXPECT_EQ(settings_.ReadValue(quorvel::app::kSettingBacktestMode), "1");
}

TEST_F(BacktestPageTest, LocalRunStartsWithTheEditorsCodeAndStoresItsChoices) {
  Prepare(true, "2024-01-02", "20240112");
  // 300 is not one of the menu's speeds, yet the run takes the number from the button's text, so
  // it reaches both the request and the setting unchanged.
  Find("bt.ticks_per_sec")->SetText("300 ▼");
  pages_->Backtest().RunBacktestCode();
  EXPECT_EQ(runner_.starts, 0);  // waits for the editor
  AnswerCode("print('x')");
  ASSERT_EQ(runner_.starts, 1);
  EXPECT_EQ(runner_.last.strategy_id, kStrategy);
  EXPECT_EQ(runner_.last.code, "print('x')");
  // The two fields were typed in different forms, with and without dashes; the engine gets eight
  // plain digits for both.
  EXPECT_EQ(runner_.last.start_date, "20240102");
  EXPECT_EQ(runner_.last.end_date, "20240112");
  EXPECT_DOUBLE_EQ(runner_.last.init_cash, 1000000);
  EXPECT_EQ(runner_.last.ticks_per_second, 300);
  EXPECT_EQ(settings_.ReadValue(quorvel::app::kSettingBacktestTicksPerSec), "300");
  EXPECT_TRUE(pages_->backtest().local_backtest_active());
  // The report starts over: initial texts, an empty curve.
  EXPECT_EQ(Cell("list_center.backtest", 4), "0次");
  EXPECT_EQ(Cell("list_right.backtest", 0), "0.00");
  EXPECT_TRUE(pages_->backtest().backtest_report_days().empty());
}

TEST_F(BacktestPageTest, SecondPressStopsTheFirstRunOrSaysItIsStillFinishing) {
  Prepare(true, "2024-01-02", "2024-01-12");
  pages_->Backtest().RunBacktestCode();
  AnswerCode("a");
  ASSERT_TRUE(runner_.running);
  // Pressing run during a run first ends the old one: a stop request, then a wait that succeeds
  // here. The new run still needs its own answer from the editor before it starts.
  pages_->Backtest().RunBacktestCode();
  EXPECT_EQ(runner_.stop_requests, 1);
  AnswerCode("b");
  EXPECT_EQ(runner_.starts, 2);
  EXPECT_EQ(runner_.last.code, "b");

  // Now the wait fails, and the notice comes without any answer from the editor. No second engine
  // run may begin beside the first, so starts stays at 2.
  runner_.finishes_in_time = false;
  pages_->Backtest().RunBacktestCode();
  EXPECT_EQ(toasts_.back(), std::string("0|本地回测|") + kBacktestStillFinishing);
  EXPECT_EQ(runner_.starts, 2);

  pages_->Backtest().StopBacktestCode();
  // The three requests are the press at the second run, the press that found the run still
  // finishing, and this explicit stop.
  EXPECT_EQ(runner_.stop_requests, 3);
}

// The refusal arrives after the editor has answered, when the engine is asked to start. The page
// must not be left active then, since no finish message will follow to end the run.
TEST_F(BacktestPageTest, RefusedStartShowsTheEnginesReason) {
  Prepare(true, "20240102", "20240112");
  runner_.refusal = "未找到 Python";
  pages_->Backtest().RunBacktestCode();
  AnswerCode("a");
  EXPECT_EQ(toasts_.back(), "2|本地回测启动失败|未找到 Python");
  EXPECT_FALSE(pages_->backtest().local_backtest_active());
}

// The totals run 1001000, 990990, 1000899.9, that is +1000, -10010 and +9909.9 on a cash of
// 1000000. The summaries build curve and trade count day by day; the finish message then supplies
// the ratios and the closed trades.
TEST_F(BacktestPageTest, DaySummariesGrowTheCurveAndTheEndFillsTheRatios) {
  Prepare(true, "20240102", "20240112");
  pages_->Backtest().RunBacktestCode();
  AnswerCode("a");
  // What the run was given shows from its start.
  EXPECT_EQ(Cell("list_center.backtest", 0), "1000000.00");  // 初始资金
  EXPECT_EQ(Cell("list_center.backtest", 2), "2024-01-02");  // 开始日期
  EXPECT_EQ(Cell("list_center.backtest", 3), "2024-01-12");  // 结束日期
  PostSummary(1, "20240102", 1'001'000);
  EXPECT_EQ(Cell("list_center.backtest", 4), "0次") << "no trade yet, whatever the day count";
  EXPECT_EQ(Cell("list_right.backtest", 0), "1001000.00");
  PostSummary(1, "", 1'001'000);  // a repeated count adds nothing
  // The orders are put where the report reads them. One falls on the 3rd and two on the 4th, so
  // the trade count goes from 1 to 2 as the summaries move on, although all three orders are
  // present from here.
  frame_->results().backtest().orders = {FilledOrder(1, "2024-01-03 10:00:00"),
                                         FilledOrder(2, "2024-01-04 10:00:00"),
                                         FilledOrder(3, "2024-01-04 14:00:00")};
  PostSummary(2, "20240103", 990'990);
  EXPECT_EQ(Cell("list_center.backtest", 4), "1次");
  PostSummary(3, "20240104", 1'000'899.9);
  ASSERT_EQ(pages_->backtest().backtest_report_days().size(), 3u);
  EXPECT_EQ(pages_->backtest().backtest_report_days()[1].trade_day, "20240103");
  EXPECT_EQ(Cell("list_center.backtest", 4), "2次") << "the day's own trades";
  EXPECT_EQ(Cell("list_center.backtest", 0), "1000000.00") << "the summaries keep the run's cash";

  // The run's end brings its report: every cell and one closed-trade row per close, as the run booked them.
  quorvel::strategy::BacktestFinished finished;
  finished.strategy_id = kStrategy;
  finished.report.balance.init_cash = 1'000'000;
  finished.report.balance.equity = 1'000'899.9;
  // Today's figures are measured from the previous day's equity: 1000899.9 - 990990 = 9909.90, and
  // 9909.90 / 990990 = 1.00%.
  finished.report.balance.prev_equity = 990'990;
  finished.report.balance.win_ratio = 0.5;
  finished.report.balance.profit_loss_ratio = 3;
  // The peak is 1001000 and the low after it 990990: 10010 / 1001000 is the 1.00% that the cell
  // shows.
  finished.report.balance.max_drawdown = quorvel::strategy::MaxDrawdownOf(
      1'000'000, {{"20240102", 1'001'000}, {"20240103", 990'990}, {"20240104", 1'000'899.9}});
  finished.report.balance.long_count = 3;
  finished.report.balance.loss_days = 1;
  finished.report.balance.close_pl = 200;
  finished.report.balance.backtest_times = "0.129s";
  finished.report.today_trades = 2;
  // Order ids 11 and 12, with volumes 300 and 600. The closes are later looked up by order id, so
  // a distinct volume proves that the right record sits under 12.
  for (int32_t n = 1; n <= 2; ++n) {
    T_Hold close;
    close.order_id = 10 + n;
    close.symbol = "sh600000";
    close.buysell = 'B';
    close.openclose = 'C';
    close.open_volume = close.close_volume = 300 * n;
    close.profit = n == 1 ? 300 : -100;
    finished.report.closes.push_back(close);
  }
  std::unique_ptr<quorvel::strategy::PostedPayload> payload =
      std::make_unique<quorvel::strategy::Posted<quorvel::strategy::BacktestFinished>>(std::move(finished));
  ASSERT_TRUE(
      PostMessage(frame_->GetHWND(), quorvel::mainframe::kMsgBacktestFinished, 0, std::move(payload)));
  host_.Pump();
  EXPECT_FALSE(pages_->backtest().local_backtest_active());
  EXPECT_EQ(Cell("list_left.backtest", 7), "50.00%");  // 胜率%
  EXPECT_EQ(Cell("list_left.backtest", 6), "3.00:1");  // 盈亏比
  EXPECT_EQ(Cell("list_left.backtest", 5), "1.00%");   // 最大回撤: 1001000 → 990990
  EXPECT_EQ(Cell("list_center.backtest", 6), "1");     // 亏损天数
  // The record sets long_count and no other count of openings, and both the total and the long
  // cell read 3.
  EXPECT_EQ(Cell("list_center.backtest", 7), "3");     // 开仓次数
  EXPECT_EQ(Cell("list_center.backtest", 8), "3");     // 多仓次数
  EXPECT_EQ(Cell("list_center.backtest", 10), "0.129s");
  EXPECT_EQ(Cell("list_right.backtest", 3), "9909.90");  // 今日净盈亏
  EXPECT_EQ(Cell("list_right.backtest", 4), "+1.00%");   // 今日收益
  EXPECT_EQ(Cell("list_right.backtest", 8), "200.00");   // 平仓盈亏
  auto* closes = dynamic_cast<CListUI*>(Find("list_closeposition.backtest"));
  ASSERT_NE(closes, nullptr);
  ASSERT_EQ(closes->GetCount(), 2);
  EXPECT_EQ(frame_->results().backtest().closes.size(), 2u);
  EXPECT_EQ(frame_->results().backtest().closes.at(12)->open_volume, 600);
}

// The days add up to 100 while the balance reports 100.02, so the page's curve ends with an extra
// day of 0.02. The return cell is 100.02 / 1000000, shown as +0.01%.
TEST_F(BacktestPageTest, FinishedCentreRunFillsTheCellsAndReconcilesTheCurve) {
  auto balance = std::make_shared<T_Balance>();
  balance->init_cash = 1'000'000;
  balance->equity = 1'000'100.02;
  balance->profit = 100.02;
  // Happens to equal the number of trades on the 3rd, so the 2 shown further down would not tell
  // the two apart; the pass with the orders cleared does, by expecting 0.
  balance->trade_days = 2;
  balance->start_dt = "2024-01-02";
  // Today's trades are the run's last trading day's, from its orders (not the record's day count).
  frame_->results().backtest().orders = {FilledOrder(1, "2024-01-02 10:00:00"),
                                         FilledOrder(2, "2024-01-03 10:00:00"),
                                         FilledOrder(3, "2024-01-03 14:00:00")};
  std::vector<DailyPlEntry> days = {Day("20240102", 60), Day("20240103", 40)};
  ASSERT_TRUE(pages_->Backtest().FillBacktestReport(kStrategy, balance, days, 1'000'000));
  ASSERT_EQ(pages_->backtest().backtest_report_days().size(), 3u);
  EXPECT_NEAR(pages_->backtest().backtest_report_days().back().long_pl, 0.02, 1e-9);
  EXPECT_EQ(Cell("list_center.backtest", 0), "1000000.00");
  EXPECT_EQ(Cell("list_center.backtest", 2), "2024-01-02");
  EXPECT_EQ(Cell("list_center.backtest", 3), "");  // the record's own (empty) end date
  EXPECT_EQ(Cell("list_center.backtest", 4), "2次");
  EXPECT_EQ(Cell("list_left.backtest", 0), "+0.01%");
  EXPECT_EQ(Cell("list_right.backtest", 10), "100.02");

  // A run without trades: no trade today, whatever the record counts in days.
  frame_->results().backtest().orders.clear();
  ASSERT_TRUE(pages_->Backtest().FillBacktestReport(kStrategy, balance, days, 1'000'000));
  EXPECT_EQ(Cell("list_center.backtest", 4), "0次");

  // Without a balance: the second texts, and the curve as it came.
  ASSERT_TRUE(pages_->Backtest().FillBacktestReport(kStrategy, nullptr, days, 0));
  // Two days and not three: the earlier calls reconciled the page's own curve and left the
  // caller's vector alone, and without a balance there is no profit to reconcile with.
  EXPECT_EQ(pages_->backtest().backtest_report_days().size(), 2u);
  EXPECT_EQ(Cell("list_left.backtest", 6), "0:0");
  EXPECT_EQ(Cell("list_center.backtest", 1), "Tick");
}

// A stored run's 基准收益 and 基准年化 come from the benchmark's day returns
// its record keeps ("--" without them), and 今日交易 counts its last trading
// day, the night session opened the evening before included.
TEST_F(BacktestPageTest, StoredRunShowsItsBenchmarkAndTradingDayCounts) {
  auto balance = std::make_shared<T_Balance>();
  balance->init_cash = 1'000'000;
  balance->equity = 1'000'100;
  balance->profit = 100;
  balance->start_dt = "2024-01-02";
  balance->end_dt = "2024-01-03";
  frame_->results().backtest().orders = {FilledOrder(1, "2024-01-02 10:00:00"),
                                         FilledOrder(2, "2024-01-02 14:00:00"),
                                         FilledOrder(3, "2024-01-02 21:30:00"),  // the night: 2024-01-03's
                                         FilledOrder(4, "2024-01-03 10:00:00")};
  std::vector<DailyPlEntry> days = {Day("2024-01-02", 60), Day("2024-01-03", 40)};
  // Each entry holds the move since the start of the run and not that day's own change. The last
  // one, -0.4%, is therefore the benchmark's result; adding the two would give +0.6%.
  days[0].benchmark_return = 0.01;
  days[1].benchmark_return = -0.004;
  ASSERT_TRUE(pages_->Backtest().FillBacktestReport(kStrategy, balance, days, 1'000'000));
  EXPECT_EQ(Cell("list_left.backtest", 2), "-0.40%");   // 基准收益
  EXPECT_EQ(Cell("list_left.backtest", 3), "-39.65%");  // 基准年化: 0.996^(252/2) - 1
  EXPECT_EQ(Cell("list_center.backtest", 4), "2次");    // 今日交易

  // NaN marks a day without a benchmark figure. It has to become "--" and must not be formatted as
  // a number or taken for a return of 0.
  for (DailyPlEntry& day : days) day.benchmark_return = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(pages_->Backtest().FillBacktestReport(kStrategy, balance, days, 1'000'000));
  EXPECT_EQ(Cell("list_left.backtest", 2), "--");
  EXPECT_EQ(Cell("list_left.backtest", 3), "--");
}

// A local run's 基准收益 and 基准年化 are the benchmark's move from its first
// trade of the run (3500) to its last close (3521, the day without a close
// keeping the one before), over the run's three days; "--" without it.
TEST_F(BacktestPageTest, LocalRunShowsTheBenchmarksMoveFromItsCloses) {
  Prepare(true, "20240102", "20240104");
  pages_->Backtest().RunBacktestCode();
  AnswerCode("a");
  // Sends the end of a run with a given benchmark base. The closes stay the same for both calls,
  // so the difference in the cells comes from the base alone.
  auto finish = [&](double base) {
    quorvel::strategy::BacktestFinished finished;
    finished.strategy_id = kStrategy;
    finished.report.balance.init_cash = 1'000'000;
    finished.report.balance.equity = 1'000'000;
    finished.report.benchmark_base = base;
    // The first close, 3480, is deliberately unlike the base of 3500: measured from the close the
    // move would be 1.18% instead of 0.60%. The last day has no close but still counts as a day in
    // the yearly figure.
    finished.report.days = {{"20240102", 1'000'000, 0, 3480},
                            {"20240103", 1'000'000, 0, 3521},
                            {"20240104", 1'000'000, 0, std::numeric_limits<double>::quiet_NaN()}};
    // Has to run before the report is moved into the payload, since it writes the benchmark
    // figures into that report.
    quorvel::strategy::SetBenchmarkFigures(finished.report,
                                           quorvel::strategy::BenchmarkDayReturns(finished.report),
                                           finished.report.days.size());
    std::unique_ptr<quorvel::strategy::PostedPayload> payload =
        std::make_unique<quorvel::strategy::Posted<quorvel::strategy::BacktestFinished>>(std::move(finished));
    ASSERT_TRUE(
        PostMessage(frame_->GetHWND(), quorvel::mainframe::kMsgBacktestFinished, 0, std::move(payload)));
    host_.Pump();
  };
  finish(3500);
  EXPECT_EQ(Cell("list_left.backtest", 2), "0.60%");   // 基准收益: 3521 / 3500 - 1
  EXPECT_EQ(Cell("list_left.backtest", 3), "65.28%");  // 基准年化: (3521 / 3500)^(252 / 3) - 1
  // The first finish ended the run, so a second one is started before its result is sent. Without
  // a base there is no move to state, even though two closes are known.
  pages_->Backtest().RunBacktestCode();
  AnswerCode("a");
  finish(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Cell("list_left.backtest", 2), "--");
  EXPECT_EQ(Cell("list_left.backtest", 3), "--");
}

// A finished centre run's result as the data centre answers it.
class FinishedRunDataCenter final : public quorvel::mainframe::IResultDataCenter {
 public:
  bool GetStrategyBalance(int32_t, std::shared_ptr<T_Balance>&) override { return false; }
  bool GetStrategyUniverse(int32_t, std::vector<std::string>&) override { return false; }
  void GetBacktestOrders(int32_t id, std::vector<Py_StrategyOrderPtr>& orders) override {
    for (int32_t n = 1; n <= 3; ++n) {
      // One order on the 2nd and two on the 3rd; the count of today's trades must be 2, the last
      // trading day's share, and not 3.
      auto order = FilledOrder(n, n == 1 ? "2024-01-02 10:00:00" : "2024-01-03 10:00:00");
      order->strategy_id = id;
      order->price = 10;
      orders.push_back(order);
    }
  }
  void GetBacktestCloseOrders(int32_t, std::vector<std::shared_ptr<T_Hold>>& holds) override {
    for (int32_t n = 1; n <= 2; ++n) {
      auto hold = std::make_shared<T_Hold>();
      hold->order_id = n;
      hold->symbol = "SH600000";
      holds.push_back(hold);
    }
  }
  void GetBacktestPositions(int32_t, std::vector<std::shared_ptr<T_Position>>& positions) override {
    auto position = std::make_shared<T_Position>();
    position->symbol = "SH600000";
    position->buysell = 'B';
    position->volume = 100;
    positions.push_back(position);
  }
  bool GetBacktestBalance(int32_t, std::shared_ptr<T_Balance>& balance) override {
    balance = std::make_shared<T_Balance>();
    balance->init_cash = 1'000'000;
    balance->equity = 1'000'100.02;
    balance->profit = 100.02;
    balance->trade_days = 2;
    balance->end_dt = "2024-01-03";
    return true;
  }
  int GetBacktestReturns(int32_t, std::vector<DailyPlEntry>& items, double* init_cash) override {
    items = {Day("20240102", 60), Day("20240103", 40)};
    // The starting cash is an optional output, so a null pointer is accepted and skipped.
    if (init_cash != nullptr) *init_cash = 1'000'000;
    return 0;
  }
};

// A status message alone sets off the whole chain here: the results are fetched from the data
// centre, the lists filled, and the report and its curve built. The data centre must therefore be
// in place before the message is pumped.
TEST_F(BacktestPageTest, BacktestFinishFillsTheListsTheCellsAndTheReconciledCurve) {
  SelectBacktest(kStrategy);
  frame_->results().SetDataCenter(std::make_unique<FinishedRunDataCenter>());
  frame_->results().SetWorkerPosts({});
  ASSERT_TRUE(PostMessage(frame_->GetHWND(), quorvel::mainframe::kMsgStrategyStatus, 0,
                          std::make_unique<quorvel::net::PushRecord>(quorvel::net::StatusUpdate{
                              kStrategy, quorvel::mainframe::kStatusBacktestFinish})));
  host_.Pump();
  auto count = [this](const char* name) {
    auto* list = dynamic_cast<CListUI*>(Find(name));
    // -1 for a missing list keeps a wrong name apart from a list that is merely empty.
    return list != nullptr ? list->GetCount() : -1;
  };
  EXPECT_EQ(count("list_orders.backtest"), 3);
  EXPECT_EQ(count("list_closeposition.backtest"), 2);
  EXPECT_EQ(count("list_positions.backtest"), 1);
  EXPECT_EQ(Cell("list_center.backtest", 0), "1000000.00");  // 初始资金
  EXPECT_EQ(Cell("list_center.backtest", 4), "2次");         // 今日交易
  EXPECT_EQ(Cell("list_left.backtest", 0), "+0.01%");        // 策略收益
  EXPECT_EQ(Cell("list_right.backtest", 10), "100.02");      // 净盈亏
  // Days summing to 100.00 against a profit of 100.02: one appended day of 0.02.
  const std::vector<DailyPlEntry>& days = pages_->backtest().backtest_report_days();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_NEAR(days.back().long_pl, 0.02, 1e-9);
  EXPECT_EQ(days.back().trade_day, "20240103");
}

TEST_F(BacktestPageTest, TheChartOpensOnTheUniversesSmallestSymbol) {
  EXPECT_EQ(pages_->Backtest().FirstBacktestUniverseSymbol(), "");
  auto& rows = frame_->RowTable("universe_list.backtest", quorvel::mainframe::QuoteListKind::kUniverse);
  // Inserted out of order, and with null rows because the symbols alone matter. Compared as text,
  // "sh600000" comes before "sh600519", and both before "sz000001"; an empty table gives an empty
  // symbol.
  for (const char* symbol : {"sz000001", "sh600519", "sh600000"}) rows.Set(symbol, nullptr);
  EXPECT_EQ(pages_->Backtest().FirstBacktestUniverseSymbol(), "sh600000");
  rows.Clear();
}

TEST_F(BacktestPageTest, MarkerSwitchesTurnedOffInTheWindowStayOffWhenTheMarkersRefresh) {
  for (const char* name : {"bt.show.order.markers", "bt.show.openclose.link"}) {
    auto* option = dynamic_cast<COptionUI*>(Find(name));
    ASSERT_NE(option, nullptr) << name;
    // The two switches get opposite values, markers off and links on, so that a mix-up of the two
    // would show.
    option->Selected(std::string_view(name) == "bt.show.openclose.link", false);
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_SELECTCHANGED;
    msg.pSender = option;
    // The notification is sent by hand, and it is what carries the switch into the frame's state.
    // The refresh below has to keep to that state and not put the switches back to a default.
    frame_->Notify(msg);
  }
  EXPECT_FALSE(frame_->state().show_order_markers);
  EXPECT_TRUE(frame_->state().show_openclose_links);
  pages_->Backtest().RefreshBacktestOrderMarkers();
  EXPECT_FALSE(dynamic_cast<COptionUI*>(Find("bt.show.order.markers"))->IsSelected());
  EXPECT_TRUE(dynamic_cast<COptionUI*>(Find("bt.show.openclose.link"))->IsSelected());
}

// A click on the speed control, where a person clicks it, opens the speed menu.
TEST_F(BacktestPageTest, ClickingTheSpeedControlOpensTheSpeedMenu) {
  int menus = 0;
  int items = 0;
  // Replaces the popup, which would otherwise wait for a user, and answers as if a command had
  // been picked. The item count is read inside, while the menu exists.
  pages_->lists().SetRowMenuRunner([&](HMENU menu, int, int, HWND) -> UINT {
    ++menus;
    items = GetMenuItemCount(menu);
    return 3103;  // "500"
  });
  frame_->ResizeClient(1366, 768);
  host_.Pump();
  // The click goes to the control's place in the window, so the layout must be worked out first;
  // before that the control has no usable position.
  frame_->paint_manager().UpdateLayout();
  ASSERT_TRUE(zov::uikit::ClickControl(frame_->paint_manager(), "bt.ticks_per_sec"));
  host_.Pump();
  EXPECT_EQ(menus, 1);
  EXPECT_GT(items, 1);
  EXPECT_EQ(Find("bt.ticks_per_sec")->GetText(), "500 ▼");
  EXPECT_EQ(settings_.ReadValue(quorvel::app::kSettingBacktestTicksPerSec), "500");
}

TEST_F(BacktestPageTest, SpeedChoiceSetsTheButtonAndTheSetting) {
  pages_->backtest().ApplyReplaySpeedChoice(3103);
  EXPECT_EQ(Find("bt.ticks_per_sec")->GetText(), "500 ▼");
  EXPECT_EQ(settings_.ReadValue(quorvel::app::kSettingBacktestTicksPerSec), "500");
  // An unknown command must leave the earlier choice standing and not fall back to the unlimited
  // speed, as an unknown number does in ReplaySpeedButtonText.
  pages_->backtest().ApplyReplaySpeedChoice(42);  // not a speed: nothing changes
  EXPECT_EQ(Find("bt.ticks_per_sec")->GetText(), "500 ▼");
}

}  // namespace
}  // namespace quorvel::pages
