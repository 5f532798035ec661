// The chart's data path: a history load, one tick into the last bar, a zoom
// step and a one-slot pan. Each benchmark checks its answer once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "chart/kline_charts.h"

namespace {

using quorvel::chart::CKLineCharts;
using quorvel::chart::KLineBar;
namespace qc = quorvel::chart;

std::vector<KLineBar> Walk(int count) {
  std::vector<KLineBar> bars(count);
  double price = 3500;
  uint64_t state = 99;
  for (int idx = 0; idx < count; ++idx) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double step = static_cast<double>((state >> 33) % 2001) / 1000.0 - 1.0;
    KLineBar& bar = bars[idx];
    bar.time = 1'735'722'060 + static_cast<int64_t>(idx) * 60;
    bar.open = price;
    price = std::max(100.0, price + step * 3 + 2 * std::sin(idx / 40.0));
    bar.close = price;
    bar.high = std::max(bar.open, bar.close) + 1;
    bar.low = std::min(bar.open, bar.close) - 1;
    bar.volume = 100 + static_cast<int64_t>((state >> 40) % 900);
    bar.buyVolume = bar.volume / 2;
    bar.sellVolume = bar.volume - bar.buyVolume;
    bar.tradeCount = 10;
  }
  return bars;
}

constexpr uint32_t kHeavyMain = qc::kOverlayEma | qc::kOverlayBoll | qc::kOverlaySar | qc::kOverlayGmma |
                                qc::kOverlayChan | qc::kOverlayWave | qc::kOverlayTrendChannel | qc::kOverlayOscBox;
constexpr uint32_t kHeavySub = qc::kSubMacd | qc::kSubKdj | qc::kSubRsi | qc::kSubAtr | qc::kSubHmm;

void Select(CKLineCharts& chart, uint32_t main, uint32_t sub) {
  chart.m_mainOverlays = main;
  chart.ToggleSubIndicator(sub);
}

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "chart_bench: wrong answer: %s\n", what);
    std::abort();
  }
}

void BM_UpdateKLineData(benchmark::State& state, uint32_t main, uint32_t sub) {
  const auto bars = Walk(static_cast<int>(state.range(0)));
  CKLineCharts chart;
  Select(chart, main, sub);
  for (auto _ : state) {
    chart.UpdateKLineData("bench", bars);
    benchmark::DoNotOptimize(chart.m_closes.data());
  }
  Require(chart.m_bars.size() == bars.size(), "bar count");
  if (sub & qc::kSubMacd) Require(chart.m_macdSeries[0].size() == bars.size(), "MACD length");
  if (main & qc::kOverlayChan) Require(!chart.m_chanStrokes.empty() || bars.size() > 8000, "chan strokes");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bars.size()));
}
BENCHMARK_CAPTURE(BM_UpdateKLineData, heavy_set, kHeavyMain, kHeavySub)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateKLineData, hmm_alone, 0u, qc::kSubHmm)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateKLineData, ma_vol_macd, static_cast<uint32_t>(qc::kOverlayMa), qc::kSubVol | qc::kSubMacd)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_TickIntoLastBar(benchmark::State& state, uint32_t main, uint32_t sub) {
  auto bars = Walk(8000);
  CKLineCharts chart;
  Select(chart, main, sub);
  chart.UpdateKLineData("bench", bars);
  const int64_t time = bars.back().time - 30;
  int64_t cum = 1000;
  double price = bars.back().close;
  int flip = 0;
  for (auto _ : state) {
    cum += 1;
    price += (++flip % 2 == 0) ? 0.5 : -0.5;
    chart.UpdateRealtimeTick(time, price, cum, 0, 0, price - 1, price + 1);
  }
  Require(chart.m_bars.size() == bars.size(), "a tick into the last bar opens no bar");
  Require(chart.m_closes.back() == price, "the close follows the tick");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TickIntoLastBar, heavy_set, kHeavyMain, kHeavySub)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TickIntoLastBar, ma_vol_macd, static_cast<uint32_t>(qc::kOverlayMa), qc::kSubVol | qc::kSubMacd)
    ->Unit(benchmark::kMicrosecond);

void BM_ZoomStep(benchmark::State& state) {
  const auto bars = Walk(static_cast<int>(state.range(0)));
  CKLineCharts chart;
  Select(chart, qc::kOverlayMa, qc::kSubVol | qc::kSubMacd);
  chart.UpdateKLineData("bench", bars);
  chart.LayoutForPaint(zov::uikit::RECT{0, 0, 1030, 600});
  bool zoom_in = true;
  for (auto _ : state) {
    chart.ZoomStep(zoom_in);
    zoom_in = !zoom_in;
  }
  Require(chart.m_lastVisible == static_cast<int>(bars.size()) - 1, "zoom keeps the last bar in view");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoomStep)->Arg(8000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PanOneSlot(benchmark::State& state) {
  const auto bars = Walk(static_cast<int>(state.range(0)));
  CKLineCharts chart;
  Select(chart, qc::kOverlayMa, qc::kSubVol | qc::kSubMacd);
  chart.UpdateKLineData("bench", bars);
  chart.LayoutForPaint(zov::uikit::RECT{0, 0, 1030, 600});
  int direction = -1;
  for (auto _ : state) {
    chart.PanBars(direction);
    direction = -direction;
  }
  Require(chart.m_lastVisible - chart.m_firstVisible + 1 == chart.m_visibleBars, "pan keeps the window");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanOneSlot)->Arg(8000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
