// A local backtest's report of 10,000 trades on the backtest page: each
// WM_USER+104 order and WM_USER+106 closed trade handled one by one (µs per
// message over the first and the last thousand, which should match), the
// WM_USER+136 refill at the end, and one full marker refresh of a chart with
// every order and trade. The answer: every order and trade in the run's tables.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/results/result_records.h"
#include "net/user_context.h"
#include "pages/backtest/backtest_run.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "strategy/window_poster.h"
#include "zov/clock.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;
using namespace quorvel::mainframe;
using quorvel::pages::StrategyPagesController;
using Clock = std::chrono::steady_clock;

// Plays the part of a backtest engine against a complete main window on a headless host. A runner
// that does nothing lets the page start a run; the benchmark then posts orders, closed trades and
// the finish message itself, handling each before it posts the next. Times are summed over the
// first and last thousand messages, so a cost that grows with table size shows as a gap between
// the two. Skin, host and user context are process-wide and are set before the window is built.
constexpr int kTrades = 10'000;
constexpr int kStrategy = 7;

// Start reports success without running anything, so every result the page receives comes from the
// loops below.
class IdleRunner final : public quorvel::pages::ILocalBacktestRunner {
 public:
  bool IsRunning() const override { return false; }
  void RequestStop() override {}
  bool StopAndWait(int) override { return true; }
  bool Start(const quorvel::pages::LocalBacktestRequest&, std::string&) override { return true; }
};

template <typename T>
void PostEngine(HWND window, UINT msg, T record) {
  std::unique_ptr<quorvel::strategy::PostedPayload> payload =
      std::make_unique<quorvel::strategy::Posted<T>>(std::move(record));
  PostMessage(window, msg, 0, std::move(payload));
  // Pumping at once means the message has been handled when the function returns. A timer around
  // the call thus covers the handling as well as the post, and no backlog builds up.
  PumpPendingMessages();
}

double Micros(Clock::time_point from) {
  return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

void BM_LocalRunReport(benchmark::State& state) {
  // The environment variable overrides the compiled-in folder. It is tested for null because
  // std::string must not be built from a null pointer.
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  auto skin = OpenSkinFolder(std::string(src != nullptr ? src : QUORVEL_BENCH_SOURCE_DIR) + "/terminal/skin");
  if (!skin.ok()) {
    state.SkipWithError("skin folder not found");
    return;
  }
  SetProcessSkin(*skin);
  zov::ManualClock clock;
  HeadlessHost host(clock);
  SetCurrentHost(&host);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // Both ids are set to the strategy that the request, the orders and the finish message carry.
    // The inner block frees the mutex before any window is built.
    context->current_backtest_id = context->current_strategy_id = kStrategy;
  }

  bool answer_ok = true;
  std::map<std::string, double> figures;
  for (auto _ : state) {
    MainFrameOptions options;
    options.clock = &clock;
    CMainFrame frame(std::move(options));
    auto owned = std::make_unique<StrategyPagesController>(frame);
    // The raw pointer is taken first because ownership moves into the frame's state on the next
    // line; it is valid only as long as the frame keeps the controller.
    StrategyPagesController* pages = owned.get();
    frame.state().pages = std::move(owned);
    frame.CreateMainWindow("bench");
    frame.SwitchTopPage(quorvel::pages::kTopPageStrategy);
    frame.SwitchStrategyPage(quorvel::pages::kPageBacktest);
    // One chart of the run's symbol with a day of minute bars.
    auto* chart = new quorvel::chart::CKLineCharts();
    if (auto* panel = dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("bt.overview.panel"))) {
      panel->Add(chart);
    }
    frame.AddChart(chart);
    std::vector<formula_engine::KLineBar> bars(240);
    for (size_t i = 0; i < bars.size(); ++i) {
      // Bars are 60 seconds apart. Orders use the same base and n % 240, so each falls exactly on
      // a bar: order 250 lands on bar 10.
      bars[i].time = 1704159000 + static_cast<int64_t>(i) * 60;
      bars[i].open = bars[i].close = bars[i].high = bars[i].low = 10 + 0.01 * static_cast<double>(i % 17);
    }
    chart->UpdateKLineData("sh600000", bars);
    chart->m_symbolKey = "sh600000";
    // Installed before the start request, so that the request goes to the idle runner.
    pages->backtest().SetLocalBacktestRunner(std::make_unique<IdleRunner>());
    quorvel::pages::LocalBacktestRequest request;
    request.strategy_id = kStrategy;
    request.init_cash = 1'000'000;
    pages->backtest().StartLocalBacktestWithCode(request);
    // Works off what the start left pending, so it is not charged to the first order.
    host.Pump();

    double orders_first = 0, orders_last = 0, closes_first = 0, closes_last = 0;
    for (int n = 0; n < kTrades; ++n) {
      Py_StrategyOrder order;
      order.strategy_id = kStrategy;
      order.orderid = n + 1;
      order.symbol = "sh600000";
      order.timestamp = 1704159000 + (n % 240) * 60;
      order.price = order.trade_price = 10;
      order.status = 3;
      // The clock starts once the record is filled in, so only posting and handling are measured.
      const auto start = Clock::now();
      PostEngine(frame.GetHWND(), kMsgOrder, std::move(order));
      const double us = Micros(start);
      if (n < 1000) orders_first += us;
      if (n >= kTrades - 1000) orders_last += us;
    }
    for (int n = 0; n < kTrades; ++n) {
      StrategyOpenCloseOrder pair;
      pair.symbol = "sh600000";
      // Each pair gets two ids of its own: 1 and 2, then 3 and 4. No id occurs twice among the
      // trades.
      pair.open_order_id = 2 * n + 1;
      pair.close_order_id = 2 * n + 2;
      pair.open_price = 10;
      pair.close_price = 10.1f;
      pair.open_time = 1704159000 + (n % 240) * 60;
      pair.close_time = pair.open_time + 60;
      // Every third trade loses, which makes 3,334 losses and 6,666 wins.
      pair.profit = n % 3 == 0 ? -5 : 10;
      const auto start = Clock::now();
      PostEngine(frame.GetHWND(), kMsgOpenClosePair, std::move(pair));
      const double us = Micros(start);
      if (n < 1000) closes_first += us;
      if (n >= kTrades - 1000) closes_last += us;
    }
    frame.OnUiTick();  // the put-off marker refresh
    // Started after the UI tick, so the marker refresh done there does not count towards the
    // refill.
    const auto finish = Clock::now();
    // This message carries the bare strategy id instead of a record, so it does not go through
    // PostEngine.
    PostMessage(frame.GetHWND(), kMsgBacktestFinished, 0, kStrategy);
    PumpPendingMessages();
    const double finish_us = Micros(finish);
    const auto refresh = Clock::now();
    pages->Backtest().RefreshBacktestOrderMarkers();
    const double refresh_us = Micros(refresh);

    // Here 1000 is the number of messages, giving a mean in µs; in the two _ms figures below it
    // converts µs to ms.
    figures["order_us_first1000"] = orders_first / 1000;
    figures["order_us_last1000"] = orders_last / 1000;
    figures["close_us_first1000"] = closes_first / 1000;
    figures["close_us_last1000"] = closes_last / 1000;
    figures["finish_refill_ms"] = finish_us / 1000;
    figures["marker_refresh_ms"] = refresh_us / 1000;
    answer_ok &= frame.results().backtest().orders.size() == static_cast<size_t>(kTrades);
    answer_ok &= frame.results().backtest().closes.size() == static_cast<size_t>(kTrades);
    // The run must also have ended, which shows that the finish message took effect.
    answer_ok &= !pages->backtest().local_backtest_active();
    frame.Close();
    // Pumps while the frame still exists, so messages left by Close are handled before it is
    // destroyed.
    host.Pump();
  }
  if (!answer_ok) state.SkipWithError("the run's tables do not hold every order and trade");
  for (const auto& [name, value] : figures) state.counters[name] = value;
  // The host is a local object, so the process-wide pointer to it must be cleared before this
  // function returns.
  SetCurrentHost(nullptr);
  SetProcessSkin(nullptr);
}
// One pass already handles 20,000 messages, and a further pass would overwrite the figures of the
// one before.
BENCHMARK(BM_LocalRunReport)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
