// The chart's data path (a history load, one tick into the last bar, a zoom
// step and a one-slot pan) and its frames: a full frame with every overlay,
// a tick with its frame, and a pan or zoom step with its frame. Each
// benchmark checks its answer once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../terminal/chart/src/chart_raster.h"
#include "chart/kline_charts.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"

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
                                qc::kOverlayChan | qc::kOverlayWave | qc::kOverlayTrendChannel |
                                qc::kOverlayOscBox;
constexpr uint32_t kEveryOverlay = qc::kOverlayEma | qc::kOverlayMa | qc::kOverlayBoll | qc::kOverlaySar |
                                   qc::kOverlayTurtle | qc::kOverlayGmma | qc::kOverlayChan |
                                   qc::kOverlayWave | qc::kOverlayTrendChannel | qc::kOverlayOscBox |
                                   qc::kOverlayRule123;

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
BENCHMARK_CAPTURE(BM_UpdateKLineData, heavy_set, kHeavyMain, kHeavySub)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateKLineData, hmm_alone, 0u, qc::kSubHmm)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateKLineData, ma_vol_macd, static_cast<uint32_t>(qc::kOverlayMa),
                  qc::kSubVol | qc::kSubMacd)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// A price never seen before within 0.9 of `base`, as live ticks bring: a
// repeated price lets the chart skip work a real tick costs.
double FreshPrice(double base, int64_t tick) {
  return base - 0.9 + 1.8 * std::fmod(static_cast<double>(tick) * 0.6180339887, 1.0);
}

void BM_TickIntoLastBar(benchmark::State& state, uint32_t main, uint32_t sub) {
  auto bars = Walk(8000);
  CKLineCharts chart;
  Select(chart, main, sub);
  chart.UpdateKLineData("bench", bars);
  const int64_t time = bars.back().time - 30;
  const double base = bars.back().close;
  int64_t cum = 1000;
  double price = base;
  for (auto _ : state) {
    cum += 1;
    price = FreshPrice(base, cum);
    chart.UpdateRealtimeTick(time, price, cum, 0, 0, price - 1, price + 1);
  }
  Require(chart.m_bars.size() == bars.size(), "a tick into the last bar opens no bar");
  Require(chart.m_closes.back() == price, "the close follows the tick");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TickIntoLastBar, heavy_set, kHeavyMain, kHeavySub)->Unit(benchmark::kMicrosecond);
// What the frame benchmarks show: every overlay.
BENCHMARK_CAPTURE(BM_TickIntoLastBar, every_overlay, kEveryOverlay, kHeavySub)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TickIntoLastBar, ma_vol_macd, static_cast<uint32_t>(qc::kOverlayMa),
                  qc::kSubVol | qc::kSubMacd)
    ->Unit(benchmark::kMicrosecond);

// Ticks of a price never seen before in the bar: inside its range, or each a
// new high (the range moves every tick, so structures read from it rerun).
void BM_TickFreshPrice(benchmark::State& state, bool new_highs) {
  auto bars = Walk(8000);
  CKLineCharts chart;
  Select(chart, kHeavyMain, kHeavySub);
  chart.UpdateKLineData("bench", bars);
  const int64_t time = bars.back().time - 30;
  const double base = bars.back().close;
  int64_t cum = 1000;
  double price = base;
  int64_t tick = 0;
  for (auto _ : state) {
    ++cum;
    ++tick;
    price = new_highs ? chart.m_bars.back().high + 0.01 : FreshPrice(base, tick);
    chart.UpdateRealtimeTick(time, price, cum, 0, 0, price - 1, price + 1);
  }
  Require(chart.m_bars.size() == bars.size(), "a tick into the last bar opens no bar");
  Require(chart.m_closes.back() == price, "the close follows the tick");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TickFreshPrice, inside_range, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TickFreshPrice, new_highs, true)->Unit(benchmark::kMicrosecond);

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

// --- frames -----------------------------------------------------------------------------------

struct FrameRig {
  static constexpr int kW = 1600, kH = 900;
  CKLineCharts chart;
  zov::canvas::Surface surface = zov::canvas::Surface::Create(kW, kH).value();
  std::vector<qc::ChartTextRun> runs;

  explicit FrameRig(int bars, int zoom) {
    chart.DoInit();
    chart.m_mainOverlays = kEveryOverlay;
    for (uint32_t bit : {qc::kSubMacd, qc::kSubKdj, qc::kSubRsi, qc::kSubAtr, qc::kSubHmm})
      chart.ToggleSubIndicator(bit);
    chart.m_zoomLevel = zoom;
    chart.ApplyZoomLevel();
    chart.SetSymbolTitle(L"rb2505", L"rb2505");
    chart.UpdateKLineData("bench", Walk(bars));
    chart.m_lastPrice = chart.m_bars.back().close;
    chart.SetOrderPriceLine('B', chart.m_bars.back().close, 2, 10);
    chart.SetPos(zov::uikit::RECT{0, 0, kW, kH}, false);
    chart.LayoutForPaint(zov::uikit::RECT{0, 0, kW, kH});
    chart.m_crossFlags |= 0x40;
    chart.m_crossPoint = {800, 300};
    chart.m_cursorIndex = chart.m_lastVisible - 10;
  }
  // One frame; the text runs are counted on the first one.
  void Paint(bool count_runs = false) {
    zov::canvas::Canvas canvas(surface);
    if (count_runs) chart.m_textRuns = &runs;
    chart.DoPaint(canvas, zov::uikit::RECT{0, 0, kW, kH});
    chart.m_textRuns = nullptr;
  }
};

void BM_FullFrame(benchmark::State& state, bool keep_static_layer) {
  FrameRig rig(8000, 1);
  rig.chart.m_cacheStaticLayer = keep_static_layer;
  // The main pane painted in full each frame (a kept one would copy it).
  rig.chart.m_cacheBodyLayer = false;
  // A formula line in the main pane (ahead of the five panes, which leave no room for its own).
  rig.chart.CompileMaiFormula("M: MA(CLOSE,SHORT_LEN), SUBGRAPH0;");
  rig.Paint(true);
  Require(rig.chart.m_lastVisible - rig.chart.m_firstVisible + 1 > 1000, "zoom 1 shows over a thousand bars");
  Require(rig.chart.m_subPaneList.size() == 5, "five panes");
  Require(!rig.runs.empty(), "texts drawn");
  for (auto _ : state) rig.Paint();
  state.counters["visible_bars"] = rig.chart.m_lastVisible - rig.chart.m_firstVisible + 1;
  state.counters["text_runs"] = static_cast<double>(rig.runs.size());
}
BENCHMARK_CAPTURE(BM_FullFrame, static_layer_kept, true)->Unit(benchmark::kMillisecond);
// Frames, grid and axes painted anew each frame, as after a pan, zoom or new scale.
BENCHMARK_CAPTURE(BM_FullFrame, static_layer_anew, false)->Unit(benchmark::kMillisecond);

// Ticks into the last bar, each with its frame: the main pane from the kept
// layer (only what the tick reaches repainted) or painted in full.
void BM_TickThenFrame(benchmark::State& state, int zoom, bool keep_body) {
  FrameRig rig(8000, zoom);
  rig.chart.m_cacheBodyLayer = keep_body;
  if (zoom == 1) rig.chart.CompileMaiFormula("M: MA(CLOSE,SHORT_LEN), SUBGRAPH0;");
  const int64_t time = rig.chart.m_bars.back().time - 30;
  const double base = rig.chart.m_bars.back().close;
  int64_t cum = 1000;
  double price = base;
  for (auto _ : state) {
    cum += 1;
    price = FreshPrice(base, cum);
    rig.chart.UpdateRealtimeTick(time, price, cum, 0, 0, price - 1, price + 1);
    rig.chart.m_lastPrice = price;
    rig.Paint();
  }
  Require(rig.chart.m_closes.back() == price, "the close follows the tick");
  // Shares of frames that took the kept main pane, and of sub-panes that took theirs.
  const auto [main, subs] = rig.chart.KeptLayerRepaints();
  const double frames = static_cast<double>(state.iterations());
  state.counters["kept_main"] = main / frames;
  state.counters["kept_subs"] = subs / frames / static_cast<double>(rig.chart.m_subPaneList.size());
}
BENCHMARK_CAPTURE(BM_TickThenFrame, zoom6_pane_kept, 6, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TickThenFrame, zoom6_pane_anew, 6, false)->Unit(benchmark::kMillisecond);
// The full frame's chart: 1,500 bars, every overlay, a formula line, five panes.
BENCHMARK_CAPTURE(BM_TickThenFrame, zoom1_pane_kept, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TickThenFrame, zoom1_pane_anew, 1, false)->Unit(benchmark::kMillisecond);

void BM_StepThenFrame(benchmark::State& state, bool zoom) {
  FrameRig rig(static_cast<int>(state.range(0)), 6);
  int direction = -1;
  bool zoom_in = true;
  for (auto _ : state) {
    if (zoom) {
      rig.chart.ZoomStep(zoom_in);
      zoom_in = !zoom_in;
    } else {
      rig.chart.PanBars(direction);
      direction = -direction;
    }
    rig.Paint();
  }
  Require(rig.chart.m_lastVisible >= rig.chart.m_firstVisible, "a visible range");
}
BENCHMARK_CAPTURE(BM_StepThenFrame, pan, false)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepThenFrame, zoom, true)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Where a frame's time goes: one overlay or pane at a time over 1,500 visible bars.
void BM_FrameOf(benchmark::State& state, uint32_t main, uint32_t sub) {
  FrameRig rig(8000, 1);
  rig.chart.m_mainOverlays = main;
  rig.chart.m_subPaneList.clear();
  if (sub != 0) rig.chart.m_subPaneList.push_back(static_cast<int>(sub));
  rig.chart.m_crossFlags = 0;
  rig.chart.m_cacheBodyLayer = false;
  rig.chart.RecalcIndicators();
  for (auto _ : state) rig.Paint();
}
BENCHMARK_CAPTURE(BM_FrameOf, candles, 0u, 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, ema, static_cast<uint32_t>(qc::kOverlayEma), 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, gmma, static_cast<uint32_t>(qc::kOverlayGmma), 0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, boll, static_cast<uint32_t>(qc::kOverlayBoll), 0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, sar, static_cast<uint32_t>(qc::kOverlaySar), 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, turtle, static_cast<uint32_t>(qc::kOverlayTurtle), 0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, macd, 0u, static_cast<uint32_t>(qc::kSubMacd))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameOf, kdj, 0u, static_cast<uint32_t>(qc::kSubKdj))->Unit(benchmark::kMillisecond);

// Whether the frame's lines wait on memory: the full frame's line work (262
// lines of 1,500 points, about 3.5 rows a segment) drawn whole, or in bands
// of 128 columns each clipped to itself (a band's pixels fit the core's
// cache; the same pixels, checked), or in 128-column pieces without a clip
// (the same order of memory, none of the clip's cost).
enum class LineOrder { kWhole, kClippedBands, kPieces };

std::vector<std::vector<zov::canvas::PointF>> FrameLikeLines() {
  std::vector<std::vector<zov::canvas::PointF>> lines(262);
  uint64_t state = 7;
  for (size_t line = 0; line < lines.size(); ++line) {
    float y = 100 + static_cast<float>(line % 40) * 18;
    for (int idx = 0; idx < 1500; ++idx) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      y = std::clamp(y + static_cast<float>((state >> 33) % 1001) / 1000.f * 7.f - 3.5f, 20.f, 880.f);
      lines[line].push_back({20 + static_cast<float>(idx) * 1.04f, y});
    }
  }
  return lines;
}

void DrawLines(zov::canvas::Surface& surface, const std::vector<std::vector<zov::canvas::PointF>>& lines,
               LineOrder order) {
  constexpr int kBand = 128;
  zov::canvas::Canvas canvas(surface);
  if (order == LineOrder::kWhole) {
    qc::ChartRaster raster(canvas);
    for (const auto& line : lines) raster.Polyline(line, 0xFF3366CCu, 1.0f);
    return;
  }
  for (int left = 0; left < surface.width(); left += kBand) {
    zov::canvas::CanvasSaver saver(canvas);
    if (order == LineOrder::kClippedBands)
      canvas.ClipRect(zov::canvas::RectF{static_cast<float>(left), 0, static_cast<float>(left + kBand),
                                         static_cast<float>(surface.height())});
    qc::ChartRaster raster(canvas);
    for (const auto& line : lines) {
      // The points from the last one left of the band to the first one past it.
      auto before = [](const zov::canvas::PointF& p, float x) { return p.x < x; };
      auto first = std::lower_bound(line.begin(), line.end(), static_cast<float>(left - 4), before);
      if (first != line.begin()) --first;
      auto past = std::lower_bound(first, line.end(), static_cast<float>(left + kBand + 4), before);
      if (past != line.end()) ++past;
      if (past - first >= 2) raster.Polyline({first, past}, 0xFF3366CCu, 1.0f);
    }
  }
}

void BM_FrameLines(benchmark::State& state, LineOrder order) {
  const auto lines = FrameLikeLines();
  auto surface = zov::canvas::Surface::Create(1600, 900).value();
  if (order == LineOrder::kClippedBands) {
    auto whole = zov::canvas::Surface::Create(1600, 900).value();
    DrawLines(whole, lines, LineOrder::kWhole);
    DrawLines(surface, lines, LineOrder::kClippedBands);
    Require(std::memcmp(whole.data(), surface.data(), static_cast<size_t>(whole.stride_bytes()) * 900) == 0,
            "lines drawn in clipped bands draw the pixels drawn whole");
  }
  for (auto _ : state) DrawLines(surface, lines, order);
}
BENCHMARK_CAPTURE(BM_FrameLines, whole, LineOrder::kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameLines, clipped_bands_128, LineOrder::kClippedBands)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameLines, pieces_128, LineOrder::kPieces)->Unit(benchmark::kMillisecond);

}  // namespace
