// A split-menu choice of six charts on the market-watch page, through the
// main window's click chain, until every chart holds its 1,500 bars and the
// window is painted, headless: the grid rebuild with its cells and toolbars,
// the six bar requests answered as the quote feed's replies arrive, and one
// full paint. The answer is checked: six charts of the grid, 1,500 bars each.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_window.h"
#include "chart/kline_charts.h"
#include "mainframe/clicks/click_chain.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "market/market_watch_controller.h"
#include "strategy/kline_reply.h"
#include "zov/clock.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;
using namespace quorvel::mainframe;
using namespace quorvel::market;

constexpr int kBars = 1500;
constexpr unsigned kSixChartChoice = 2019;  // "6 3×2"
constexpr const char* kSymbol = "sh600519";

// The feed's reply of one period: minute-spaced bars of a gently rising price.
quorvel::strategy::T_UpdateKLineDataRsp MakeReply(const BarRequest& request) {
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.market_id = request.market_id;
  reply.symbol = request.symbol;
  reply.ktype = request.ktype;
  reply.bars.resize(kBars);
  const int64_t first = 1700000000;
  for (int b = 0; b < kBars; ++b) {
    auto& bar = reply.bars[static_cast<size_t>(b)];
    bar.time = first + static_cast<int64_t>(b) * 60;
    bar.open = 100 + b * 0.01;
    bar.close = bar.open + ((b % 3) - 1) * 0.05;
    bar.high = std::max(bar.open, bar.close) + 0.1;
    bar.low = std::min(bar.open, bar.close) - 0.1;
    bar.volume = 1000 + b % 50;
  }
  return reply;
}

void BM_SixChartLayoutChoiceUntilPainted(benchmark::State& state) {
  quorvel::bench::HeadlessSkinHost window_host(state);
  if (!window_host.ok()) return;
  zov::ManualClock& clock = window_host.clock;
  HeadlessHost& host = window_host.host;
  bool answer_ok = true;
  {
    std::vector<BarRequest> requests;
    MarketWatchController* market = nullptr;
    MainFrameOptions options;
    options.clock = &clock;
    options.make_market = [&](CMainFrame& window) {
      MarketWatchController::Options market_options;
      market_options.fetch = [](const std::string&, ZndpPool&, int32_t, std::string*) { return true; };
      market_options.request_bars = [&requests](const BarRequest& request) { requests.push_back(request); };
      market_options.show_menu = [](HMENU, int, int) { return kSixChartChoice; };
      auto controller = std::make_unique<MarketWatchController>(window, std::move(market_options));
      market = controller.get();
      return controller;
    };
    CMainFrame frame(std::move(options));
    frame.CreateMainWindow("bench");
    frame.SwitchTopPage(5);
    // Let the empty initial pools arrive first.
    for (int spin = 0; spin < 2000 && (frame.state().worker->Pending() > 0 || PendingMessageCount() > 0);
         ++spin) {
      PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PumpPendingMessages();
    frame.state().selected_symbol = kSymbol;
    // The replies the feed sends, by period code, made once.
    std::map<std::string, quorvel::strategy::T_UpdateKLineDataRsp> replies;
    for (const char* ktype : {"1m", "5m", "15m", "30m", "60m", "30s"}) {
      replies[ktype] = MakeReply(BarRequest{"1", kSymbol, ktype, {}, {}});
    }
    CControlUI* button = frame.paint_manager().FindControl("btn.livetrading.split");
    if (button == nullptr) {
      state.SkipWithError("no split button on the market-watch page");
      answer_ok = false;
    }
    for (auto _ : state) {
      if (!answer_ok) break;
      state.PauseTiming();
      market->RebuildKLineCharts(0);
      requests.clear();
      frame.paint_manager().RenderFull();
      state.ResumeTiming();

      TNotifyUI msg;
      msg.sType = DUI_MSGTYPE_CLICK;
      msg.pSender = button;
      frame.clicks().OnClick(msg);
      for (const BarRequest& request : requests) {
        auto reply = replies.find(request.ktype);
        if (reply == replies.end()) reply = replies.emplace(request.ktype, MakeReply(request)).first;
        market->OnKLineDataLoaded(reply->second);
      }
      frame.paint_manager().RenderFull();

      state.PauseTiming();
      const auto& charts = frame.state().charts;
      answer_ok &= charts.size() == 6 && requests.size() == 6 && frame.state().split_layout_index == 19;
      for (CKLineCharts* chart : charts) answer_ok &= chart->m_bars.size() == static_cast<size_t>(kBars);
      state.ResumeTiming();
    }
    frame.state().charts.clear();
    frame.Close();
    host.Pump();
  }
  if (!answer_ok) state.SkipWithError("six charts of 1,500 bars were not shown");
}
BENCHMARK(BM_SixChartLayoutChoiceUntilPainted)->Unit(benchmark::kMillisecond);

}  // namespace
