// A local backtest from the page, headless, through the real engine and its
// interpreter against an in-process sandbox: the crossover example on two
// A-shares over the first two weeks of 2024. The last local run is kept and
// shown as such after the terminal starts again.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/shell/cef_control_ui.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/window_posters.h"
#include "net/data_center_client.h"
#include "pages/backtest/backtest_run.h"
#include "pages/backtest/local_report_store.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/frame/page_model.h"
#include "pages/logs/conpty_log_view.h"
#include "pages_sandbox_support.h"
#include "pyapi/python_script_host.h"
#include "strategy/local_backtest_manager.h"
#include "zov/browser/fake_web_view.h"
#include "zov/os/process.h"
#include "zov/testing/log_capture.h"
#include "zov/testing/temp_dir.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;

namespace {

using namespace zov::uikit;
using zov::browser::BridgeArg;
using zov::browser::FakeWebView;

// Runs local backtests through the strategy page and compares the page's lists, figures, chart and
// log with the stored results. The fixture points the engine at the sandbox's servers, and Run
// sets the dates, starts the backtest and plays the editor's part by sending the code back.
// Results reach the page while the window is pumped, so the tests alternate PumpUntil with reads
// of the controls. Other tests cover the report file, the console runner and refused or stopped
// runs. The data centre client and backtest manager are shared by the whole process, which is why
// TearDown stops the run and clears the link.
std::string ReadExample(const char* name) {
  std::ifstream in(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/terminal/pyapi/examples/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BacktestLocalRunTest : public testing::SandboxPagesTest {
 protected:
  void SetUp() override {
    // The factory has to be in place before the page creates its editor, because Run later casts
    // the editor's view to FakeWebView.
    quorvel::app::SetWebViewFactory([](HWND) { return std::make_unique<FakeWebView>(); });
    SandboxPagesTest::SetUp();
    // As in the terminal, the data centre is reached before any run.
    CDataCenterClient::Instance()->Connect(world_->Address("data_center"));
    // The centre keeps the crossover example as the strategy's code.
    strategy_id_ = AddStrategy(kRunBacktest, "双均线", 0, ReadExample("ma_crossover.py"));
    LogIn();
    Open();
    quorvel::strategy::LocalBacktestManager::Instance().SetScriptHost(
        &quorvel::pyapi::PythonScriptHost::Instance());
    LocalBacktestEndpoints endpoints;
    endpoints.ticks_server = world_->Address("ticks_server");
    endpoints.data_center = world_->Address("data_center");
    // The runner gets the sandbox's addresses and the frame's posters, through which the run's
    // results come back to this window.
    pages_->backtest().SetLocalBacktestRunner(MakeEngineBacktestRunner(frame_->Posters(), endpoints));
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageBacktest);
    {
      // The inner scope gives the lock back as soon as both ids are set.
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_backtest_id = context->current_strategy_id = strategy_id_;
    }
    dynamic_cast<COptionUI*>(Find("bt.mode.local"))->Selected(true, false);
    Find("bt.init_cash")->SetText("1000000");
    // Without the live tick replay the run's bars come as one series at its end.
    dynamic_cast<CCheckBoxUI*>(Find("bt.live.tick.replay"))->SetCheck(false, false);
  }
  void TearDown() override {
    // The run is stopped while the frame still exists, and the pump then handles what it had
    // already posted. Only after that are the link and the sandbox taken down.
    quorvel::strategy::LocalBacktestManager::Instance().StopAndWait(10'000);
    host_.Pump();
    CDataCenterClient::Instance()->InstallLink(nullptr);
    SandboxPagesTest::TearDown();
    quorvel::app::SetWebViewFactory(nullptr);
  }
  // The editor answers the run's request for its code with `code`.
  void Run(const char* start, const char* end, const std::string& code = ReadExample("ma_crossover.py")) {
    Find("bt.start_dt")->SetText(start);
    Find("bt.end_dt")->SetText(end);
    // This call asks the editor for its code; the run goes on when the bridge call below delivers
    // it.
    pages_->Backtest().RunBacktestCode();
    auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find("pyeditor.backtest"));
    // A fatal assertion leaves this helper but not the calling test, which then carries on to its
    // own waits.
    ASSERT_NE(editor, nullptr);
    dynamic_cast<FakeWebView*>(editor->web_view())->CallBridge("jsSendCodeToHost", {BridgeArg::String(code)});
  }
  // Pumps the window until `done` or a minute passes; each pump runs `step`.
  template <typename Done, typename Step>
  bool PumpUntil(Done done, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      host_.Pump();
      // The step runs after the pump and before the test for the end, so it also samples the state
      // in which the wait finishes.
      step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string Cell(const char* list_name, int row) {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    if (list == nullptr || row >= list->GetCount()) return "<none>";
    auto* element = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
    auto* cells = element != nullptr ? dynamic_cast<CContainerUI*>(element->GetItemAt(0)) : nullptr;
    return cells != nullptr && cells->GetCount() >= 2 ? cells->GetItemAt(1)->GetText() : "<none>";
  }
  int Rows(const char* list_name) {
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    return list != nullptr ? list->GetCount() : 0;
  }
  bool LogHas(const std::string& text) {
    // Lines still waiting for the view are flushed first, otherwise a text already logged could be
    // missed.
    pages_->Logs().FlushStrategyLogViews();
    auto* view = dynamic_cast<CConPTYLogView*>(Find("label.stgylog.backtest"));
    if (view == nullptr) return false;
    for (const LogLine& line : view->lines()) {
      if (line.plain.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Each row of a list as the texts of its cells, in order.
  std::vector<std::string> RowTexts(const char* list_name) {
    std::vector<std::string> rows;
    auto* list = dynamic_cast<CListUI*>(Find(list_name));
    if (list == nullptr) return rows;
    // A std::function, because the lambda calls itself to go down through nested containers.
    const std::function<void(CControlUI*, std::string&)> collect = [&](CControlUI* control,
                                                                       std::string& row) {
      if (auto* container = dynamic_cast<CContainerUI*>(control)) {
        for (int i = 0; i < container->GetCount(); ++i) collect(container->GetItemAt(i), row);
      } else {
        // The separator keeps the cell borders: "1" and "23" give "1|23|", while "12" and "3" give
        // "12|3|".
        row += control->GetText() + "|";
      }
    };
    for (int i = 0; i < list->GetCount(); ++i) {
      std::string row;
      collect(list->GetItemAt(i), row);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Every value cell of the three report columns, in order.
  std::vector<std::string> ReportTexts() {
    std::vector<std::string> texts;
    for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      for (int row = 0; row < Rows(name); ++row) texts.push_back(Cell(name, row));
    }
    return texts;
  }

  int32_t strategy_id_ = 0;
};

TEST_F(BacktestLocalRunTest, TheLastLocalRunIsShownAfterARestartAndSaysSo) {
  // The two dates are written in different forms on purpose of coverage: one with dashes and one
  // without are both accepted.
  Run("2024-01-02", "20240105");
  ASSERT_TRUE(PumpUntil([&] { return !pages_->backtest().local_backtest_active(); }, [] {}));
  const std::vector<std::string> shown = ReportTexts();
  ASSERT_FALSE(shown.empty());
  ASSERT_NE(Find("bt.report.source"), nullptr);
  // Searching backwards from position 0 makes this a prefix test; the text goes on with the run's
  // date, which changes from day to day.
  EXPECT_EQ(Find("bt.report.source")->GetText().rfind("本地回测 20", 0), 0u)
      << Find("bt.report.source")->GetText();
  const std::string caption = Find("bt.report.source")->GetText();
  const std::size_t days = pages_->backtest().backtest_report_days().size();
  ASSERT_GT(days, 0u);
  const char* const kLists[] = {"list_orders.backtest", "list_positions.backtest",
                                "list_closeposition.backtest"};
  std::map<std::string, std::vector<std::string>> rows;
  // Copied as text now, because the frame and its controls are destroyed before the comparison.
  for (const char* list : kLists) rows[list] = RowTexts(list);
  ASSERT_FALSE(rows["list_orders.backtest"].empty()) << "the crossover traded";
  ASSERT_FALSE(rows["list_closeposition.backtest"].empty()) << "the crossover closed trades";
  const size_t orders = frame_->results().backtest().orders.size();

  // Kept where only the user reads it.
  const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/quorvel/local_backtests";
  // The struct keyword is needed, since a function has the same name.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions; 0700 gives the owner full access
  // and others none.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder + "/strategy_" + std::to_string(strategy_id_) + ".json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The terminal starts again; the centre holds no report of this strategy.
  frame_.reset();
  // Lets messages left by the old frame run out before a new one is opened.
  host_.Pump();
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  // Selecting the strategy is what brings its kept report back; no run is started in the new
  // frame.
  ASSERT_TRUE(SelectRow("backtest.strategy", strategy_id_));
  host_.Pump();
  EXPECT_EQ(ReportTexts(), shown);
  EXPECT_EQ(pages_->backtest().backtest_report_days().size(), days);
  ASSERT_NE(Find("bt.report.source"), nullptr);
  EXPECT_TRUE(Find("bt.report.source")->IsVisible());
  // The whole caption has to match, so the time shown must be that of the kept run and not of the
  // reload.
  EXPECT_EQ(Find("bt.report.source")->GetText(), caption);
  // Its lists too: no row of the page is another run's.
  for (const char* list : kLists) EXPECT_EQ(RowTexts(list), rows[list]) << list;
  EXPECT_EQ(frame_->results().backtest().orders.size(), orders);
}

// A report kept before its lists were: it still shows, with empty lists.
TEST(LocalReportStoreTest, AReportWithoutListsStillLoadsAndListsAreBounded) {
  const zov::testing::TempDir temp("local_report_store");
  const std::filesystem::path folder = temp.path();
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before it is loaded.
  std::ofstream(folder / "strategy_7.json")
      << R"({"strategy_id":7,"finished_at":1704871800,"init_cash":1000.0,)"
      << R"("cells":[{"column":0,"caption":"策略收益","text":"1.00%","sign":1}],"days":[]})";
  const std::optional<StoredLocalReport> old = LoadLocalReport(folder, 7);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->cells.size(), 1u);
  EXPECT_TRUE(old->orders.empty());
  EXPECT_TRUE(old->positions.empty());
  EXPECT_TRUE(old->closes.empty());

  StoredLocalReport report;
  report.strategy_id = 8;
  // Five orders more than the limit, numbered from 1, so the ids tell which end of the list was
  // cut.
  for (size_t i = 0; i < kMaxStoredListRows + 5; ++i) {
    Py_StrategyOrder order;
    order.orderid = static_cast<int32_t>(i + 1);
    order.symbol = "sh600000";
    order.name = std::string("\xff\xfe");  // not UTF-8: replaced, never a throw
    report.orders.push_back(order);
  }
  T_Position position;
  position.symbol = "sz000001";
  position.buysell = 'S';
  position.volume = 300;
  report.positions.push_back(position);
  T_Hold hold;
  hold.order_id = 4;
  hold.profit = -12.5;
  report.closes.push_back(hold);
  ASSERT_TRUE(SaveLocalReport(folder, report).ok());
  struct stat info {};
  ASSERT_EQ(::stat((folder / "strategy_8.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No temporary file may remain beside the report once saving has succeeded.
  EXPECT_FALSE(std::filesystem::exists(folder / "strategy_8.json.tmp"));
  const std::optional<StoredLocalReport> loaded = LoadLocalReport(folder, 8);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->orders.size(), kMaxStoredListRows);
  // Of the ids 1 to limit + 5 the five oldest are dropped, so the first one left is 6.
  EXPECT_EQ(loaded->orders.front().orderid, 6) << "the latest rows are kept";
  EXPECT_EQ(loaded->orders.back().orderid, static_cast<int32_t>(kMaxStoredListRows + 5));
  ASSERT_EQ(loaded->positions.size(), 1u);
  EXPECT_EQ(loaded->positions[0].buysell, 'S');
  EXPECT_EQ(loaded->positions[0].volume, 300);
  ASSERT_EQ(loaded->closes.size(), 1u);
  EXPECT_DOUBLE_EQ(loaded->closes[0].profit, -12.5);
}

TEST_F(BacktestLocalRunTest, CrossoverRunGrowsItsReportDayByDayAndEndsWithOnePointPerDay) {
  // The equity section's chart of the page's layout.
  auto* chart = dynamic_cast<CStrategyPlChartUI*>(Find("strategy.plchart.backtest"));
  ASSERT_NE(chart, nullptr);
  Run("2024-01-02", "20240112");
  std::vector<std::string> day_counts;
  std::vector<std::string> totals;
  const bool ended = PumpUntil([&] { return !pages_->backtest().local_backtest_active(); },
                               [&] {
                                 const std::string days = Cell("list_center.backtest", 4);
                                 // A value is recorded when it differs from the last one, so the
                                 // vectors hold the changes seen and not one entry per pump.
                                 if (day_counts.empty() || day_counts.back() != days)
                                   day_counts.push_back(days);
                                 const std::string total = Cell("list_right.backtest", 0);
                                 if (totals.empty() || totals.back() != total) totals.push_back(total);
                               });
  ASSERT_TRUE(ended) << "the run did not end";
  // 今日交易 counts the day's own trades, not the days run.
  EXPECT_EQ(day_counts.front(), "0次");
  EXPECT_EQ(day_counts.back(), fmt::format("{}次", quorvel::mainframe::CountTradesOnDay(
                                                       frame_->results().backtest().orders, "20240112")));
  EXPECT_EQ(Cell("list_center.backtest", 0), "1000000.00");  // 初始资金
  EXPECT_EQ(Cell("list_center.backtest", 2), "2024-01-02");  // 开始日期
  EXPECT_EQ(Cell("list_center.backtest", 3), "2024-01-12");  // 结束日期
  // Two entries mean that the total changed at least once while the window was being pumped.
  EXPECT_GE(totals.size(), 2u) << "the total value followed the run";
  // The 2nd to the 5th of January 2024 are four weekdays and the 8th to the 12th five more, which
  // makes nine trading days.
  ASSERT_EQ(pages_->backtest().backtest_report_days().size(), 9u);
  EXPECT_EQ(pages_->backtest().backtest_report_days().front().trade_day, "20240102");
  EXPECT_EQ(pages_->backtest().backtest_report_days().back().trade_day, "20240112");
  std::string log;
  if (auto* view = dynamic_cast<CConPTYLogView*>(Find("label.stgylog.backtest"))) {
    pages_->Logs().FlushStrategyLogViews();
    // Gathered to be printed if no order was made, so a failing run shows its own log.
    for (const LogLine& line : view->lines()) log += line.plain + "\n";
  }
  EXPECT_FALSE(frame_->results().backtest().orders.empty()) << "the crossover traded\n" << log;
  EXPECT_NE(Cell("list_left.backtest", 5), "<none>");
  EXPECT_EQ(Rows("list_orders.backtest"), static_cast<int>(frame_->results().backtest().orders.size()));
  EXPECT_EQ(Rows("list_closeposition.backtest"),
            static_cast<int>(frame_->results().backtest().closes.size()));
  // The page's P/L chart drew the run's curve, one point per trading day.
  EXPECT_EQ(chart->day_count(), 9u);
  EXPECT_FALSE(frame_->results().backtest_charts().series.empty()) << "+138 brought the run's bars";
}

// quorvel-backtest's "name: value" result lines.
std::map<std::string, std::string> RunnerResult(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first colon followed by a space: "a: 1" gives the key "a" with the value "1".
    // Lines without that separator are skipped, and a repeated name keeps its last value.
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

// The program's stdout, or "" when it cannot be started or outlives two minutes.
std::string RunProgramOutput(std::vector<std::string> argv) {
  zov::os::SpawnOptions options;
  options.argv = std::move(argv);
  auto run = zov::os::Process::Run(std::move(options), "", 120'000);
  return run.ok() && !run->timed_out ? run->out : std::string();
}

// The page's local run and the console runner, on the same code, range, cash and services, trade
// alike and end with the same figures.
TEST_F(BacktestLocalRunTest, PageRunMatchesTheConsoleRunner) {
  Run("20240102", "20240112");
  ASSERT_TRUE(PumpUntil([&] { return !pages_->backtest().local_backtest_active(); }, [] {}))
      << "the run did not end";
  const auto& orders = frame_->results().backtest().orders;
  ASSERT_FALSE(orders.empty());

  const zov::testing::TempDir temp("runner_compare");
  const std::string code = temp.path() + "/ma_crossover.py";
  // The stream closes with the statement, so the runner started below finds the complete script.
  std::ofstream(code) << ReadExample("ma_crossover.py");
  const std::string output = RunProgramOutput(
      {QUORVEL_BACKTEST_PROGRAM, code, "--start", "20240102", "--end", "20240112", "--cash", "1000000",
       "--ticks-server", world_->Address("ticks_server"), "--data-center", world_->Address("data_center")});
  auto runner = RunnerResult(output);
  // Guards the conversions below: a program that failed to run gives no fields, and std::stoul
  // would throw on the empty text of a missing key.
  ASSERT_EQ(runner.count("委托笔数"), 1u) << output;
  EXPECT_EQ(std::stoul(runner["委托笔数"]), orders.size());
  EXPECT_EQ(Rows("list_orders.backtest"), static_cast<int>(orders.size()));
  // These figures are compared as text, so both sides must also round and format them alike.
  EXPECT_EQ(runner["初始资金"], Cell("list_center.backtest", 0));
  EXPECT_EQ(runner["总资产"], Cell("list_right.backtest", 0));
  EXPECT_EQ(runner["手续费"], Cell("list_right.backtest", 9));
  EXPECT_EQ(std::stoul(runner["交易日数"]), pages_->backtest().backtest_report_days().size());
}

TEST_F(BacktestLocalRunTest, OrdersAndClosesReachTheirListsWhileTheRunGoes) {
  Find("bt.ticks_per_sec")->SetText("2000 ▼");  // paced, so the window sees the run's middle
  Run("20240102", "20240112");
  EXPECT_TRUE(PumpUntil(
      [&] {
        // The active flag is tested together with the rows, so rows that appear only at the end of
        // the run do not pass.
        return pages_->backtest().local_backtest_active() && Rows("list_orders.backtest") > 0 &&
               Rows("list_closeposition.backtest") > 0;
      },
      [] {}))
      << "orders " << Rows("list_orders.backtest") << ", closes " << Rows("list_closeposition.backtest");
  // Nothing is pumped between the two reads, so the list and the stored orders belong to the same
  // moment of the run.
  EXPECT_EQ(Rows("list_orders.backtest"), static_cast<int>(frame_->results().backtest().orders.size()));
  // A close row is its closing order: the quantity it sold, not one lot's.
  auto* closes = dynamic_cast<CListUI*>(Find("list_closeposition.backtest"));
  ASSERT_NE(closes, nullptr);
  auto* row = dynamic_cast<CContainerUI*>(closes->GetItemAt(0));
  ASSERT_NE(row, nullptr);
  // Cell 8 is read below, so the row needs at least nine cells.
  ASSERT_GE(row->GetCount(), 9);
  const int32_t close_id = std::stoi(row->GetItemAt(0)->GetText());
  const auto& orders = frame_->results().backtest().orders;
  // The first cell of a close row is the closing order's id, which leads back to the order with
  // its traded quantity.
  const auto order =
      std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o->orderid == close_id; });
  ASSERT_NE(order, orders.end());
  EXPECT_EQ(row->GetItemAt(8)->GetText(), std::to_string((*order)->traded_qty));
  pages_->Backtest().StopBacktestCode();
  // The test waits for the engine to leave and pumps once more, so nothing of this run is pending
  // at teardown.
  ASSERT_TRUE(
      PumpUntil([] { return !quorvel::strategy::LocalBacktestManager::Instance().IsRunning(); }, [] {}));
  host_.Pump();
}

TEST_F(BacktestLocalRunTest, StopMidRunIsLoggedAndBringsNoBars) {
  Find("bt.ticks_per_sec")->SetText("100 ▼");  // paced, so the stop lands mid-run
  Run("20240102", "20240112");
  // A count of one trade shows that the run is under way, so the stop cannot come before its
  // start.
  ASSERT_TRUE(PumpUntil([&] { return Cell("list_center.backtest", 4) == "1次"; }, [] {}));
  pages_->Backtest().StopBacktestCode();
  ASSERT_TRUE(PumpUntil([&] { return LogHas("本地回测因异常/停止中断"); }, [] {}));
  // The log line alone does not prove that the engine has left, so its running state is awaited
  // separately.
  ASSERT_TRUE(
      PumpUntil([] { return !quorvel::strategy::LocalBacktestManager::Instance().IsRunning(); }, [] {}));
  // Results posted late are delivered before the check; without this pump the series could look
  // empty merely because its message was still queued.
  host_.Pump();
  EXPECT_TRUE(frame_->results().backtest_charts().series.empty());
}

TEST_F(BacktestLocalRunTest, EmptyEditorRunsTheStrategysStoredCode) {
  Run("20240102", "20240112", "");
  ASSERT_TRUE(PumpUntil([&] { return !pages_->backtest().local_backtest_active(); }, [] {}))
      << "the run did not end";
  // A failed start would announce itself in a toast that names the local backtest, so none may
  // contain that text.
  for (const std::string& toast : toasts_) EXPECT_EQ(toast.find("本地回测"), std::string::npos) << toast;
  EXPECT_EQ(pages_->backtest().backtest_report_days().size(), 9u) << "the stored crossover ran";
  EXPECT_FALSE(frame_->results().backtest().orders.empty());
}

TEST_F(BacktestLocalRunTest, EmptyEditorWithoutStoredCodeStartsNothing) {
  // With the editor's answer empty too, neither source has any code left.
  world_->state().UpdateStrategy(strategy_id_, [](sandbox::StrategyRecord& r) { r.python_code.clear(); });
  Run("20240102", "20240112", "");
  host_.Pump();
  EXPECT_FALSE(pages_->backtest().local_backtest_active());
  EXPECT_FALSE(quorvel::strategy::LocalBacktestManager::Instance().IsRunning());
  // Comparing the whole vector proves that this was the one toast shown.
  EXPECT_EQ(toasts_, std::vector<std::string>{"2|本地回测|策略代码为空，请先编写或保存策略代码"});
}

// The terminal's data centre stays the one every page reads, whatever address
// the run was handed, and the run's fills and closes ask it nothing that fails.
TEST_F(BacktestLocalRunTest, ARunLeavesTheTerminalsDataCentreWhereItWas) {
  // Capturing starts before the run, so the count of failure lines below covers all of it.
  zov::testing::LogCapture log;
  LocalBacktestEndpoints endpoints;
  endpoints.ticks_server = world_->Address("ticks_server");
  endpoints.data_center = "127.0.0.1:1";  // nothing listens there
  // Replaces the runner made in SetUp, whose data centre address was a working one.
  pages_->backtest().SetLocalBacktestRunner(MakeEngineBacktestRunner(frame_->Posters(), endpoints));
  Run("20240102", "20240112");
  ASSERT_TRUE(PumpUntil([&] { return !pages_->backtest().local_backtest_active(); }, [] {}))
      << "the run did not end";
  // The full nine days show that the run did not depend on the unreachable address.
  EXPECT_EQ(pages_->backtest().backtest_report_days().size(), 9u);
  EXPECT_FALSE(frame_->results().backtest().closes.empty()) << "the crossover closed trades";
  EXPECT_EQ(log.Count("失败"), 0u) << log.text();
  std::shared_ptr<T_Balance> balance;
  // The shared client still answers, so the run has not moved its connection to the address it was
  // given.
  EXPECT_TRUE(CDataCenterClient::Instance()->GetStrategyBalance(strategy_id_, balance));
}

// The engine refuses a start while its previous run has not left; the page
// shows the engine's own text.
class RefusingRunner final : public ILocalBacktestRunner {
 public:
  bool IsRunning() const override { return false; }
  void RequestStop() override {}
  bool StopAndWait(int) override { return true; }
  // Keeps the code it was handed, so a test can see what would have run, and then refuses with a
  // fixed text.
  bool Start(const LocalBacktestRequest& request, std::string& error) override {
    started_code = request.code;
    error = "本地回测正在运行或清理中（因 Python GIL 暂仅支持单策略）";
    return false;
  }
  std::string started_code;
};

TEST_F(BacktestLocalRunTest, ARefusedStartShowsTheEnginesTextOnce) {
  auto runner = std::make_unique<RefusingRunner>();
  // Ownership passes to the page below; this plain pointer stays usable as long as the page keeps
  // the runner.
  RefusingRunner* refusing = runner.get();
  pages_->backtest().SetLocalBacktestRunner(std::move(runner));
  Run("20240102", "20240112", "");
  host_.Pump();
  // The editor sent nothing, so a match proves that the stored code was fetched before the start
  // was tried.
  EXPECT_EQ(refusing->started_code, ReadExample("ma_crossover.py"));
  EXPECT_EQ(toasts_, std::vector<std::string>{
                         "2|本地回测启动失败|本地回测正在运行或清理中（因 Python GIL 暂仅支持单策略）"});
  EXPECT_FALSE(pages_->backtest().local_backtest_active());
}

}  // namespace
}  // namespace quorvel::pages
