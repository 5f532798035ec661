// The paper and live pages' heavy paths: the P/L chart of 250,000 days at
// 1600 × 300 (a full paint, and a repaint after a hover move), the overview
// ratios over 250,000 days, and 10,000 history orders listed and exported.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <memory>
#include <vector>

#include "pages/charts/strategy_pl_chart.h"
#include "pages/lists/history_csv.h"
#include "pages/lists/overview_metrics.h"
#include "pages/lists/trade_rows.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"
#include "zov/uikit/list_ui.h"

namespace {

using namespace quorvel::pages;

// Times the page helpers directly, without a window: chart painting goes to an in-memory surface,
// ratios to strings, and orders to a list control and a CSV text. Inputs are generated before the
// timed loops from fixed rules, so every run works on the same data. Each benchmark tests its last
// result after the loop and reports an error if it is missing, which keeps a function that does
// nothing from looking fast.
constexpr int kDays = 250'000;
constexpr int kWidth = 1600;
constexpr int kHeight = 300;

std::vector<DailyPlEntry> MakeDays() {
  std::vector<DailyPlEntry> days(kDays);
  uint32_t seed = 12345;
  for (int i = 0; i < kDays; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed yields the same
    // sequence on every machine.
    seed = seed * 1664525u + 1013904223u;
    // The text has the shape of a date but is neither unique nor in order: i = 0 and i = 28 both
    // give 2000-01-01, and i = 31 gives 2000-02-04. Days stop at 28, so each is valid in every
    // month.
    days[i].trade_day =
        fmt::format("{:04d}-{:02d}-{:02d}", 2000 + i / 365 % 100, i / 31 % 12 + 1, i % 28 + 1);
    // Values run from -990 to 1010, centred on 10, so the days mix gains and losses with a slight
    // upward drift.
    days[i].long_pl = static_cast<double>(seed % 2001) - 990.0;
    days[i].commission = 1.5;
  }
  return days;
}

PagePalette Palette() {
  PagePalette palette;
  palette.PlChartBackground = 0xFF0C1018;
  palette.PlChartPlotFill = 0xFF121820;
  palette.PlChartPlotBorder = 0xFF243040;
  palette.PlChartGridColor = 0xFF1E2836;
  // CurveDrawn searches the surface for exactly this value.
  palette.PlChartLineColor = 0xFF3BC9FF;
  palette.PlChartZeroLineColor = 0xCCFE4949;
  palette.PlChartHoverLineColor = 0x553BC9FF;
  palette.PlChartAxisTextColor = 0xFF7F8FA3;
  palette.PlChartTipFill = 0xF0151D28;
  palette.PlChartTipBorder = 0xFF3A4A64;
  palette.PlChartTipTitleColor = 0xFFE8EDF3;
  palette.PlChartTipAccentColor = 0xFF3BC9FF;
  palette.PlChartTipMutedColor = 0xFF9AA7B8;
  palette.RiseColor = 0xFFFF5C5C;
  palette.FallColor = 0xFF39E365;
  return palette;
}

// The curve's colour somewhere in the plot: the chart was drawn.
bool CurveDrawn(const zov::canvas::Surface& surface, uint32_t line) {
  for (int y = 12; y < kHeight - 24; ++y) {
    // Testing every seventh column is enough for a curve that crosses the plot, and the search
    // stops at the first exact match. Blended edge pixels do not count.
    for (int x = 52; x < kWidth - 54; x += 7) {
      if (surface.PixelAt(x, y) == line) return true;
    }
  }
  return false;
}

void BM_PlChartPaint(benchmark::State& state) {
  const std::vector<DailyPlEntry> days = MakeDays();
  const PagePalette palette = Palette();
  zov::canvas::Surface surface(kWidth, kHeight);
  for (auto _ : state) {
    zov::canvas::Canvas canvas(surface);
    // -1 as the hover index means that no day is hovered.
    PaintPlChart(canvas, kWidth, kHeight, days, -1, 1'000'000, palette);
  }
  if (!CurveDrawn(surface, palette.PlChartLineColor)) state.SkipWithError("no curve drawn");
  state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_PlChartPaint)->Unit(benchmark::kMillisecond);

void BM_PlChartHoverRepaint(benchmark::State& state) {
  const std::vector<DailyPlEntry> days = MakeDays();
  const PagePalette palette = Palette();
  zov::canvas::Surface surface(kWidth, kHeight);
  int mouse_x = 60;
  int hover = -1;
  for (auto _ : state) {
    // Moves 13 pixels per iteration, from 60 up to 1542, then back to 60, so successive paints get
    // a different mouse position.
    mouse_x = mouse_x >= kWidth - 60 ? 60 : mouse_x + 13;
    hover = PlChartHoverIndex(kWidth, days.size(), mouse_x);
    zov::canvas::Canvas canvas(surface);
    PaintPlChart(canvas, kWidth, kHeight, days, hover, 1'000'000, palette);
  }
  if (hover < 0 || !CurveDrawn(surface, palette.PlChartLineColor)) state.SkipWithError("no hover drawn");
}
BENCHMARK(BM_PlChartHoverRepaint)->Unit(benchmark::kMillisecond);

void BM_OverviewRatios(benchmark::State& state) {
  const std::vector<DailyPlEntry> days = MakeDays();
  OverviewRatioTexts texts;
  for (auto _ : state) {
    texts = FormatOverviewRatios(nullptr, days, 1'000'000'000, {});
    benchmark::DoNotOptimize(texts);
  }
  // "--" stands for a ratio without a value, so the Sharpe text must hold something else.
  if (texts.sharpe == "--" || texts.drawdown.empty()) state.SkipWithError("ratios missing");
  state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_OverviewRatios)->Unit(benchmark::kMillisecond);

void BM_HistoryOrdersListAndExport(benchmark::State& state) {
  std::map<int32_t, Py_StrategyOrderPtr> orders;
  for (int i = 1; i <= 10'000; ++i) {
    auto order = std::make_shared<Py_StrategyOrder>();
    order->orderid = i;
    order->symbol = i % 2 == 0 ? "sh600000" : "rb2410";
    order->openclose = i % 3 == 0 ? "C" : "O";
    order->buysell = i % 2;
    order->qty = 100;
    // Stays between 0 and 99, below the quantity of 100, so no order is completely filled.
    order->traded_qty = i % 100;
    order->status = i % 6 + 1;
    order->price = 10.0 + i * 0.01;
    order->datetime = "2026-03-03 09:30:00";
    // Every tenth remark contains a comma, so the export also meets the CSV separator inside a
    // field.
    order->remark = i % 10 == 0 ? "资金不足, 拒单" : "";
    orders[i] = order;
  }
  SymbolLookups lookups;
  lookups.price_digits = [](const std::string& symbol) { return symbol == "rb2410" ? 0 : 2; };
  lookups.symbol_name = [](const std::string&) { return std::string("浦发银行"); };
  const PagePalette palette = Palette();
  size_t bytes = 0;
  int rows = 0;
  for (auto _ : state) {
    // A new list per iteration keeps rows from piling up; creating and destroying it is part of
    // the time.
    zov::uikit::CListUI list;
    for (const auto& [id, order] : orders) FillOrderRows(&list, *order, lookups, palette);
    rows = list.GetCount();
    bytes = BuildHistoryOrdersCsv(orders, lookups).size();
  }
  // The export must average at least 40 bytes per order, 400,000 in all.
  if (rows != 10'000 || bytes < 10'000 * 40) state.SkipWithError("orders missing");
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_HistoryOrdersListAndExport)->Unit(benchmark::kMillisecond);

}  // namespace
