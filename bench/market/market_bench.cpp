// The market watch inside the headless main window at full load:
//  - the 50 ms UI tick over 3,000 quoted symbols in the A-share pool lists,
//    all ticked with new prices, then all ticked with half of them unchanged
//    (goal: mean at most 3 ms; p99 reported);
//  - SortListRows of one list of 5,000 rows, and timer 2's whole step;
//  - one fill of 5,000 records;
//  - 2,000 day bars with 30 ex-rights events re-applied over 60 keys and 6 charts;
//  - a row selection rebuilding layout 7, a symbol switch reusing the charts;
//  - one quote into the information panel plus one paint of it.
// Each benchmark checks its answer.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/ticks/ui_tick_refresher.h"
#include "mainframe/worker/worker_task_queue.h"
#include "market/bar_transforms.h"
#include "market/market_information_ui.h"
#include "market/market_watch_controller.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"
#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;
using namespace quorvel::mainframe;
using namespace quorvel::market;

std::string Symbol(int index) {
  return fmt::format("sh{:06d}", 600000 + index);
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / values.size();
}

// The headless main window with the market watch, its pools answered empty.
struct Window {
  zov::ManualClock clock;
  HeadlessHost host{clock};
  std::unique_ptr<CMainFrame> frame;
  MarketWatchController* market = nullptr;
  int requests = 0;  // bar requests sent

  bool Open() {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    auto skin =
        OpenSkinFolder(std::string(src != nullptr ? src : QUORVEL_BENCH_SOURCE_DIR) + "/terminal/skin");
    if (!skin.ok()) return false;
    SetProcessSkin(*skin);
    SetCurrentHost(&host);
    MainFrameOptions options;
    options.clock = &clock;
    options.make_market = [this](CMainFrame& window) {
      MarketWatchController::Options market_options;
      market_options.fetch = [](const std::string&, ZndpPool&, int32_t, std::string*) { return true; };
      market_options.request_bars = [this](const BarRequest&) { ++requests; };
      auto controller = std::make_unique<MarketWatchController>(window, std::move(market_options));
      market = controller.get();
      return controller;
    };
    frame = std::make_unique<CMainFrame>(std::move(options));
    if (!frame->CreateMainWindow("bench")) return false;
    frame->SwitchTopPage(5);
    frame->SetPriceDigits([](const std::string&) { return 2; });
    // Let the empty initial pools arrive before the bench fills its own.
    for (int spin = 0; spin < 2000 && (frame->state().worker->Pending() > 0 || PendingMessageCount() > 0);
         ++spin) {
      PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PumpPendingMessages();
    return true;
  }
  ~Window() {
    if (frame) {
      frame->state().charts.clear();
      frame->Close();
      host.Pump();
      frame.reset();
    }
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
  }
};

ZndpPool MakePool(int count) {
  ZndpPool pool;
  for (int i = 0; i < count; ++i) {
    auto record = std::make_shared<stZndpStockData>();
    record->symbol = Symbol(i);
    record->bullbear = 1 + (i % 2);
    record->diff = (i / 2) % 2;
    record->hotspot_rank = i % 12;
    pool.push_back(std::move(record));
  }
  return pool;
}

T_TickData MakeTick(int index, float price, double turnover) {
  T_TickData tick;
  tick.symbol = Symbol(index);
  tick.price = price;
  tick.pre_close = 10;
  tick.type = 1 + (index % 9);
  tick.turnover = turnover;
  tick.outer_volume = 1000 + index;
  tick.inner_volume = 900 + index;
  tick.bid_price[0] = price - 0.01f;
  tick.ask_price[0] = price + 0.01f;
  return tick;
}

CLabelUI* PriceLabelOf(CListUI* list, int row) {
  auto* box = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
  return box == nullptr ? nullptr : dynamic_cast<CLabelUI*>(box->GetItemAt(3));
}

// Arg 0: every symbol ticks with a new price; arg 1: half of them repeat their last quote.
void BM_UiTickOverQuotedLists(benchmark::State& state) {
  constexpr int kSymbols = 3000;
  const bool half_unchanged = state.range(0) == 1;
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  window.market->FillZndpStocksLists(MakePool(kSymbols), 0);
  auto& ticks = window.frame->state().ticks;
  std::vector<double> ui_ms;
  int round = 0;
  float last_price = 0;
  for (int s = 0; s < kSymbols; ++s)
    ticks.Record(std::make_shared<T_TickData>(MakeTick(s, 10, 1e6)), nullptr);
  window.frame->OnUiTick();
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    last_price = 10.0f + static_cast<float>(round % 100);  // whole prices: the pool has no digits
    for (int s = 0; s < kSymbols; ++s) {
      const bool repeat = half_unchanged && s % 2 == 1;
      const auto previous = ticks.Latest(Symbol(s));
      ticks.Record(std::make_shared<T_TickData>(repeat ? *previous : MakeTick(s, last_price, 1e6 + round)),
                   nullptr);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    window.frame->OnUiTick();
    ui_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Symbol 0 (list 2) always ticks: its row shows the last price.
  auto* list = dynamic_cast<CListUI*>(window.frame->paint_manager().FindControl("window.zndp.list2.stocks"));
  bool found = false;
  for (int r = 0; list != nullptr && r < list->GetCount(); ++r) {
    auto* box = dynamic_cast<CContainerUI*>(list->GetItemAt(r));
    if (box != nullptr && box->GetItemAt(0)->GetText() == Symbol(0)) {
      found = PriceLabelOf(list, r)->GetText() == fmt::format("{:.0f}", last_price);
    }
  }
  if (!found) state.SkipWithError("the row does not show the last price");
  state.counters["uitick_mean_ms"] = Mean(ui_ms);
  state.counters["uitick_p99_ms"] = Percentile(ui_ms, 0.99);
}
BENCHMARK(BM_UiTickOverQuotedLists)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_SortListRows5000(benchmark::State& state) {
  constexpr int kRows = 5000;
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  // Every record into list 2 (bull, not diff).
  ZndpPool pool = MakePool(kRows);
  for (auto& record : pool) {
    record->bullbear = 1;
    record->diff = 0;
  }
  window.market->FillZndpStocksLists(pool, 0);
  QuoteRowTable& table = window.frame->RowTable("window.zndp.list2.stocks", QuoteListKind::kZndpStocks);
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kRows; ++i)
      table.Find(Symbol(i))->sort_value = std::uniform_real_distribution<>(0, 1e9)(random);
    state.ResumeTiming();
    window.market->SortListRows("window.zndp.list2.stocks");
  }
  auto* list = dynamic_cast<CListUI*>(window.frame->paint_manager().FindControl("window.zndp.list2.stocks"));
  bool ordered = list->GetCount() == kRows;
  for (int r = 1; ordered && r < kRows; ++r) {
    const auto* a = table.Find(static_cast<CContainerUI*>(list->GetItemAt(r - 1))->GetItemAt(0)->GetText());
    const auto* b = table.Find(static_cast<CContainerUI*>(list->GetItemAt(r))->GetItemAt(0)->GetText());
    ordered = a != nullptr && b != nullptr && a->sort_value >= b->sort_value;
  }
  if (!ordered) state.SkipWithError("rows are not ordered by turnover");
}
BENCHMARK(BM_SortListRows5000)->Unit(benchmark::kMillisecond);

// Timer 2's step over 3,000 pool rows and 16 universe rows.
void BM_Timer2Step(benchmark::State& state) {
  constexpr int kSymbols = 3000;
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  window.market->FillZndpStocksLists(MakePool(kSymbols), 0);
  std::mt19937 random(11);
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& name : ZndpListNames()) {
      QuoteRowTable& table = window.frame->RowTable(name, QuoteListKind::kZndpStocks);
      for (int i = 0; i < kSymbols; ++i) {
        if (auto* entry = table.Find(Symbol(i)))
          entry->sort_value = std::uniform_real_distribution<>(0, 1e9)(random);
      }
    }
    state.ResumeTiming();
    window.frame->timers().Dispatch(kTimerZndpSort);
  }
  auto* amount =
      dynamic_cast<CLabelUI*>(window.frame->paint_manager().FindControl("label.zndp.list1.stocks.amount"));
  if (amount == nullptr || amount->GetText().find("亿") == std::string::npos)
    state.SkipWithError("no amount line");
}
BENCHMARK(BM_Timer2Step)->Unit(benchmark::kMillisecond);

void BM_Fill5000(benchmark::State& state) {
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  const ZndpPool pool = MakePool(5000);
  for (auto _ : state) window.market->FillZndpStocksLists(pool, 0);
  auto* count = window.frame->paint_manager().FindControl("label.zndp.list1.stocks");
  if (count == nullptr || count->GetText() != "1250 / 5000 25.00%") state.SkipWithError("wrong count line");
}
BENCHMARK(BM_Fill5000)->Unit(benchmark::kMillisecond);

// 60 day-bar keys of 2,000 bars, 30 ex-rights events each, 6 charts shown.
void BM_ExRightsReapply(benchmark::State& state) {
  constexpr int kKeys = 60, kBars = 2000, kEvents = 30, kCharts = 6;
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  auto& charts = window.frame->state().charts;
  charts.clear();
  std::vector<std::unique_ptr<quorvel::chart::CKLineCharts>> owned;
  const int64_t first_day = 1'500'000'000 - 1'500'000'000 % 86400;
  for (int k = 0; k < kKeys; ++k) {
    const std::string symbol = Symbol(k);
    std::vector<KLineBar> bars(kBars);
    for (int b = 0; b < kBars; ++b) {
      bars[b].time = first_day + static_cast<int64_t>(b) * 86400;
      bars[b].open = bars[b].high = bars[b].low = bars[b].close = 100 + b * 0.01;
      bars[b].volume = 1000;
    }
    std::vector<XdxrEvent> events;
    for (int e = 0; e < kEvents; ++e) {
      const int32_t date = BarDate(first_day + static_cast<int64_t>((e + 1) * kBars / (kEvents + 1)) * 86400);
      XdxrEvent event;
      event.year = date / 10000;
      event.month = date / 100 % 100;
      event.day = date % 100;
      event.category = 1;
      event.fenhong = 1;
      events.push_back(event);
    }
    ExRightsStore()[symbol] = events;
    quorvel::chart::CKLineCharts* chart = nullptr;
    if (k < kCharts) {
      owned.push_back(std::make_unique<quorvel::chart::CKLineCharts>());
      chart = owned.back().get();
      chart->SetSymbolKey(symbol);
      charts.push_back(chart);
    }
    if (chart != nullptr) {
      window.market->ApplyKLineBarsToChart(chart, symbol, "1d", bars, 6);
    } else {
      quorvel::chart::CKLineCharts scratch;
      window.market->ApplyCachedBarsToChart(&scratch, symbol, "1d", bars);
    }
  }
  ProcessAdjustMode = 1;
  for (auto _ : state) window.market->RefreshAllChartsFromCache();
  const bool adjusted = owned[0]->m_bars.size() == kBars && owned[0]->m_bars.front().close < 100;
  ProcessAdjustMode = 0;
  ExRightsStore().clear();
  charts.clear();
  if (!adjusted) state.SkipWithError("bars are not adjusted");
}
BENCHMARK(BM_ExRightsReapply)->Unit(benchmark::kMillisecond);

// A row selection on the A-share page until layout 7 is rebuilt (three cells
// with their toolbars, keys 14 and 19 written) and its three requests sent.
void BM_GridRebuildOnSelection(benchmark::State& state) {
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  auto& frame_state = window.frame->state();
  for (auto _ : state) {
    window.market->RemoveChartsForSymbols(frame_state.charts);
    if (auto* view = dynamic_cast<CContainerUI*>(
            window.frame->paint_manager().FindControl("klinechartsview.stocks"))) {
      view->RemoveAll();
    }
    frame_state.charts.clear();
    window.requests = 0;
    window.market->ActivateKLineView("klinechartsview.stocks", Symbol(1));
  }
  if (frame_state.charts.size() != 3 || window.requests != 3) state.SkipWithError("layout 7 not rebuilt");
}
BENCHMARK(BM_GridRebuildOnSelection)->Unit(benchmark::kMillisecond);

// Another symbol in the same view: the charts are kept, retitled and reloaded.
void BM_SymbolSwitchReusingCharts(benchmark::State& state) {
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no window");
    return;
  }
  auto& frame_state = window.frame->state();
  window.market->ActivateKLineView("klinechartsview.stocks", Symbol(1));
  const std::vector<CKLineCharts*> charts = frame_state.charts;
  int n = 0;
  for (auto _ : state) {
    window.requests = 0;
    window.market->ActivateKLineView("klinechartsview.stocks", Symbol(2 + (n++ % 50)));
  }
  if (frame_state.charts != charts || window.requests != 3) state.SkipWithError("charts not reused");
}
BENCHMARK(BM_SymbolSwitchReusingCharts)->Unit(benchmark::kMicrosecond);

// One quote into the information panel: its texts formatted, then one paint
// of the whole panel onto a 280 x 520 surface.
void BM_PanelSetQuoteAndPaint(benchmark::State& state) {
  CMarketInformationUI panel;
  panel.SetPos({0, 0, 280, 520}, false);
  panel.SetName("sh600519", "贵州茅台");
  zov::canvas::Surface surface(280, 520);
  zov::canvas::Canvas canvas(surface);
  MarketQuoteRecord quote{};
  quote.preClose = 1500;
  quote.volume = 123456;
  quote.turnover = 1.8e8;
  for (int level = 0; level < 5; ++level) {
    quote.askPrice[level] = 1520.6 + level;
    quote.askVolume[level] = 100 * (level + 1);
    quote.bidPrice[level] = 1520.4 - level;
    quote.bidVolume[level] = 200 * (level + 1);
  }
  int n = 0;
  for (auto _ : state) {
    quote.lastPrice = 1520 + (n++ % 10) * 0.5;
    panel.SetQuote(quote);
    panel.DoPaint(canvas, panel.GetPos());
  }
  if (panel.texts().bid_price[0] != "1520.40" || panel.texts().last_price.empty()) {
    state.SkipWithError("panel texts wrong");
  }
}
BENCHMARK(BM_PanelSetQuoteAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
