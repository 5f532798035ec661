// A backtest with 10,000 closed trades, 10,000 orders and 250 daily items in
// an in-process sandbox data centre, shown two ways: a server backtest
// finishes (the WM_USER+113 status), and the user selects the strategy in
// the backtest list. Measures the UI thread to the painted backtest page,
// and apart from it the time spent waiting on the data centre. The orders
// list must show every order and the curve every day.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench_window.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "net/data_center_client.h"
#include "net/session_token.h"
#include "net/user_context.h"
#include "quorvel/net/push_records.h"
#include "sandbox/sandbox.h"
#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;
using namespace quorvel::mainframe;
using Clock = std::chrono::steady_clock;

// These counts both fill the sandbox and state what the finished report must hold, so a change
// here moves the data and the checks together.
constexpr int kOrders = 10000;
constexpr int kCloses = 10000;
constexpr int kDays = 250;

// Makes one label per text, in order, in a row of fixed height 30. Both callers pass the new row
// straight to list->Add.
CListHBoxElementUI* Row(std::initializer_list<std::string> texts) {
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(30);
  for (const std::string& text : texts) {
    auto* label = new CLabelUI();
    label->SetText(text);
    row->Add(label);
  }
  return row;
}

// The report rows as the backtest page builds them.
class BenchPages final : public quorvel::mainframe::testing::MockStrategyPages {
 public:
  // The list pointer may be null, in which case no row is built. The final check likewise accepts
  // a page without an order list.
  void FillOrderRows(CListUI* list, const Py_StrategyOrder& o) override {
    if (list) list->Add(Row({std::to_string(o.orderid), o.symbol, fmt::format("{:.2f}", o.price)}));
  }
  void FillClosePositionRows(CListUI* list, const T_Hold& h) override {
    if (list) list->Add(Row({std::to_string(h.order_id), h.symbol, fmt::format("{:.2f}", h.profit)}));
  }
  // Keeps only the number of days received, which is compared with kDays after the paint. No curve
  // is drawn here, so the paint time does not contain one.
  bool FillBacktestReport(int32_t, const std::shared_ptr<T_Balance>&, std::vector<DailyPlEntry> days,
                          double) override {
    curve_points = days.size();
    return true;
  }
  size_t curve_points = 0;
};

// Times every data-centre call of the report.
class TimedDataCenter final : public IResultDataCenter {
 public:
  // Keeps a reference to the caller's total, which must outlive this object. RunBacktestReport
  // therefore declares service_us before the frame.
  explicit TimedDataCenter(double& us) : inner_(MakeDataCenterResults()), us_(us) {}
  template <typename Fn>
  auto Time(Fn fn) {
    const auto start = Clock::now();
    auto result = fn();
    us_ += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return result;
  }
  bool GetStrategyBalance(int32_t id, std::shared_ptr<T_Balance>& b) override {
    return Time([&] { return inner_->GetStrategyBalance(id, b); });
  }
  bool GetStrategyUniverse(int32_t id, std::vector<std::string>& s) override {
    return Time([&] { return inner_->GetStrategyUniverse(id, s); });
  }
  void GetBacktestOrders(int32_t id, std::vector<Py_StrategyOrderPtr>& o) override {
    Time([&] {
      inner_->GetBacktestOrders(id, o);
      return 0;
    });
  }
  void GetBacktestCloseOrders(int32_t id, std::vector<std::shared_ptr<T_Hold>>& h) override {
    Time([&] {
      inner_->GetBacktestCloseOrders(id, h);
      return 0;
    });
  }
  void GetBacktestPositions(int32_t id, std::vector<std::shared_ptr<T_Position>>& p) override {
    Time([&] {
      inner_->GetBacktestPositions(id, p);
      return 0;
    });
  }
  bool GetBacktestBalance(int32_t id, std::shared_ptr<T_Balance>& b) override {
    return Time([&] { return inner_->GetBacktestBalance(id, b); });
  }
  int GetBacktestReturns(int32_t id, std::vector<DailyPlEntry>& items, double* cash) override {
    return Time([&] { return inner_->GetBacktestReturns(id, items, cash); });
  }

 private:
  std::unique_ptr<IResultDataCenter> inner_;
  double& us_;
};

// Stores the whole backtest under the strategy's id in one UpdateRecords call, before any window
// exists.
void FillBacktest(sandbox::Sandbox& box, int strategy_id) {
  box.state().UpdateRecords(strategy_id, [](sandbox::StrategyRecords& r) {
    for (int i = 0; i < kOrders; ++i) {
      datacenter::StrategyOrder order;
      order.set_order_id(i + 1);
      // The symbols repeat after 300: orders 1 and 301 both get sh600000. Prices run from 10.00 to
      // 10.99 and then start again.
      order.set_symbol(fmt::format("sh{:06d}", 600000 + i % 300));
      order.set_price(10 + i % 100 * 0.01);
      order.set_volume(100);
      r.backtest_orders.push_back(order);
    }
    for (int i = 0; i < kCloses; ++i) {
      datacenter::StrategyHold hold;
      hold.set_order_id(i + 1);
      hold.set_symbol(fmt::format("sh{:06d}", 600000 + i % 300));
      // The profits cycle through -3 to 3, so the list holds losing, even and winning trades. The
      // summary below is set separately and is not their sum.
      hold.set_profit(i % 7 - 3);
      r.backtest_close_orders.push_back(hold);
    }
    datacenter::UpdateBacktestSummaryReq summary;
    summary.set_init_cash(1e6);
    summary.set_equity(1.1e6);
    summary.set_profit(1e5);
    r.backtest_summary = summary;
    datacenter::UpdateBacktestReturnsReq returns;
    returns.set_init_cash(1e6);
    for (int d = 0; d < kDays; ++d) {
      auto* item = returns.add_daily_pl_list();
      item->set_trade_day(fmt::format("2024{:04d}", d));
      // 250 days of 400 make 100,000, which agrees with the summary: profit 1e5, and equity 1.1e6
      // from an initial 1e6.
      item->set_long_pl(400);
    }
    r.backtest_returns = returns;
  });
}

// The overview lists beside the order list, when the layout lacks them.
void AddOverviewLists(CMainFrame& frame) {
  // The order list serves as the anchor: the missing lists go into its parent, and without it or a
  // container parent nothing is added. A list that already exists under its name is left alone, so
  // no name appears twice.
  CControlUI* orders = frame.paint_manager().FindControl("list_orders.backtest");
  auto* parent = orders != nullptr ? dynamic_cast<CContainerUI*>(orders->GetParent()) : nullptr;
  if (parent == nullptr) return;
  for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
    if (frame.paint_manager().FindControl(name) != nullptr) continue;
    auto* list = new CListUI();
    list->SetName(name);
    parent->Add(list);
  }
}

// Selects the strategy's row of the backtest list as a click does.
bool SelectBacktestRow(CMainFrame& frame, int strategy_id) {
  // Finds the row whose first cell reads as the strategy's id and passes over empty rows. A
  // missing list or row gives false, which the caller counts as a failed answer.
  auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl(kBacktestList));
  if (list == nullptr) return false;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    if (row != nullptr && row->GetCount() > 0 &&
        row->GetItemAt(0)->GetText() == std::to_string(strategy_id)) {
      return list->SelectItem(i, false, true);
    }
  }
  return false;
}

// The two ways to open the report. The choice also decides whether the strategy is already the
// current backtest before the window is created.
enum class Trigger { kFinishStatus, kListSelection };

// Sets up the sandbox, the session and the shared user context first, then for each pass opens a
// fresh window, triggers the report and paints it. The process-wide objects it changes are reset
// at the end, because the other benchmark runs in the same process.
void RunBacktestReport(benchmark::State& state, Trigger trigger) {
  quorvel::bench::HeadlessSkinHost window_host(state);
  if (!window_host.ok()) return;
  zov::ManualClock& clock = window_host.clock;
  HeadlessHost& host = window_host.host;

  sandbox::Sandbox box(sandbox::SandboxOptions::ForTests());
  if (!box.Start().ok()) {
    state.SkipWithError("sandbox did not start");
    return;
  }
  CDataCenterClient::Instance()->Connect(box.Address("data_center"));
  // The data centre answers a signed-in user's calls only.
  quorvel::net::SetSessionToken(box.state().OpenSession(1001));
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.name = "回测报告";
  record.run_type = 1;
  // The id is assigned by the sandbox, so the records, the user context and the posted status all
  // have to use this value.
  const int strategy_id = box.state().CreateStrategy(record).strategy_id;
  FillBacktest(box, strategy_id);
  {
    auto info = std::make_shared<T_StrategyInfo>();
    info->strategy_id = strategy_id;
    info->run_type = 1;
    info->name = record.name;
    info->init_cash = 1e6;
    auto context = T_UserContext::Instance();
    // The enclosing block releases the mutex before any frame is built.
    std::lock_guard lock(context->mutex);
    // A finishing backtest is the current one already. For the list selection the id starts at 0,
    // so the strategy is not current before its row is selected.
    context->current_backtest_id = trigger == Trigger::kFinishStatus ? strategy_id : 0;
    context->strategies[strategy_id] = info;
    context->backtest_strategies = {info};
  }

  const std::string png =
      (std::filesystem::temp_directory_path() / "quorvel_backtest_report_bench.png").string();
  double ui_ms = 0;
  double service_ms = 0;
  double paint_ms = 0;
  bool answer_ok = true;
  for (auto _ : state) {
    double service_us = 0;
    auto pages = std::make_unique<BenchPages>();
    // The raw pointer is taken before ownership moves into the options, because the check needs
    // curve_points later. It is used only while the frame is alive.
    BenchPages* bench_pages = pages.get();
    MainFrameOptions options;
    options.pages = std::move(pages);
    options.clock = &clock;
    CMainFrame frame(std::move(options));
    frame.CreateMainWindow("bench");
    frame.SwitchTopPage(6);
    frame.SwitchStrategyPage(1);
    // The timed data centre has to be in place before the trigger, or calls made for the report
    // would be missing from service_us.
    frame.results().SetDataCenter(std::make_unique<TimedDataCenter>(service_us));
    frame.results().SetWorkerPosts({});
    AddOverviewLists(frame);
    // Handles what creating the window and switching pages left pending, so that it is not counted
    // in the measured span.
    host.Pump();

    const auto start = Clock::now();
    if (trigger == Trigger::kFinishStatus) {
      frame.Posters()->Post(kMsgStrategyStatus,
                            std::make_unique<quorvel::net::PushRecord>(
                                quorvel::net::StatusUpdate{strategy_id, kStatusBacktestFinish}));
      // Posting alone does not run the handler, so the pump belongs to the measured time. The
      // selection in the other branch is a direct call.
      PumpPendingMessages();
    } else {
      answer_ok &= SelectBacktestRow(frame, strategy_id);
    }
    const auto handled = Clock::now();
    // Paints into a PNG file, so producing that file is part of paint_ms. Each pass uses the same
    // path, and the file is removed after the loop.
    answer_ok &= RenderToPng(frame.GetHWND(), png).ok();
    const auto painted = Clock::now();
    const double total_us = std::chrono::duration<double, std::micro>(painted - start).count();
    // The waiting time is taken out of the whole span: 80,000 us in total with 30,000 us of
    // service gives 50 ms for the UI thread. paint_ms covers the end of the same span and must not
    // be added on top. The values are overwritten on each pass, not averaged.
    ui_ms = (total_us - service_us) / 1000;
    service_ms = service_us / 1000;
    paint_ms = std::chrono::duration<double, std::milli>(painted - handled).count();

    auto* orders = dynamic_cast<CListUI*>(frame.paint_manager().FindControl("list_orders.backtest"));
    // The counts are checked in the stored results as well as in the list, so the answer is
    // verified even when the page has no order list.
    answer_ok &= frame.results().backtest().orders.size() == static_cast<size_t>(kOrders);
    answer_ok &= frame.results().backtest().closes.size() == static_cast<size_t>(kCloses);
    answer_ok &= orders == nullptr || orders->GetCount() == kOrders;
    answer_ok &= bench_pages->curve_points == static_cast<size_t>(kDays);
    frame.Close();
    host.Pump();
  }
  std::filesystem::remove(png);
  if (!answer_ok) state.SkipWithError("the report does not hold every order, trade and day");
  state.counters["ui_thread_ms"] = ui_ms;
  state.counters["service_ms"] = service_ms;
  state.counters["paint_ms"] = paint_ms;
  // The client is detached from the sandbox before the sandbox stops.
  CDataCenterClient::Instance()->InstallLink(nullptr);
  box.Stop();
  {
    // The user context outlives this function, so the strategy is taken out again under the same
    // mutex. The next benchmark then starts with empty lists and no current strategy.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->strategies.clear();
    context->backtest_strategies.clear();
    context->current_backtest_id = context->current_strategy_id = 0;
  }
}

void BM_BacktestFinishReport(benchmark::State& state) {
  RunBacktestReport(state, Trigger::kFinishStatus);
}
// The loop does not pause its timer, so the benchmark's own time also includes opening and closing
// the window. The counters hold the figures for the report itself.
BENCHMARK(BM_BacktestFinishReport)->Iterations(1)->Unit(benchmark::kMillisecond);

// Selecting the strategy in "backtest_list" on the backtest page.
void BM_BacktestListSelection(benchmark::State& state) {
  RunBacktestReport(state, Trigger::kListSelection);
}
BENCHMARK(BM_BacktestListSelection)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
