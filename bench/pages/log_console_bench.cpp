// 50,000 log lines arriving in bursts of 1,000 per 50 ms UI tick: each
// iteration is one tick (the burst queued, flushed into lines, the pane of
// 1600 × 400 painted), with word wrap on and off. Reports µs per tick.

#include <benchmark/benchmark.h>

#include <string>

#include "pages/logs/conpty_log_view.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"
#include "zov/uikit/container_ui.h"

namespace {

using quorvel::pages::CConPTYLogView;

constexpr int kBurstLines = 1000;
constexpr int kTotalLines = 50'000;
constexpr int kWidth = 1600;
constexpr int kHeight = 400;

std::string MakeBurst(int first) {
  std::string burst;
  for (int index = 0; index < kBurstLines; ++index) {
    const int n = first + index;
    burst += "2024-01-02 09:30:00 [";
    burst += (n % 7 == 0) ? "warn" : (n % 11 == 0 ? "error" : "info");
    burst += "] \x1b[1;32morder\x1b[0m filled sz300750 price 201.35 volume 300 seq ";
    burst += std::to_string(n);
    if (n % 5 == 0)
      burst += " with a longer explanation that runs past the pane when wrapped at narrow widths";
    burst += "\n";
  }
  return burst;
}

void BM_LogBurstFlushAndPaint(benchmark::State& state) {
  const bool wrap = state.range(0) != 0;
  zov::uikit::CContainerUI container;
  auto* view = new CConPTYLogView();
  container.EnableScrollBar(true, true);
  container.Add(view);
  container.SetPos({0, 0, kWidth, kHeight});
  view->SetPos({0, 0, kWidth, kHeight});
  view->SetWrap(wrap);
  zov::canvas::Surface surface(kWidth, kHeight);
  zov::canvas::Canvas canvas(surface);
  const int bursts = kTotalLines / kBurstLines;
  std::vector<std::string> burst_texts;
  for (int burst = 0; burst < bursts; ++burst) burst_texts.push_back(MakeBurst(burst * kBurstLines));
  int64_t appended = 0;
  int burst = 0;
  for (auto _ : state) {
    view->AppendLine(burst_texts[static_cast<size_t>(burst)]);
    view->FlushPendingText();
    view->DoPaint(canvas, {0, 0, kWidth, kHeight});
    appended += kBurstLines;
    burst = (burst + 1) % bursts;
  }
  const int64_t expected = std::min<int64_t>(appended, kTotalLines);
  if (view->GetLineCount() != expected) {
    state.SkipWithError("the console does not hold the lines appended");
  }
  state.SetItemsProcessed(appended);
  state.counters["lines_held"] = static_cast<double>(view->GetLineCount());
}
// 50 ticks bring in the 50,000 lines; later ticks run at the line limit.
BENCHMARK(BM_LogBurstFlushAndPaint)
    ->ArgName("wrap")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
