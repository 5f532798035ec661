// Formula engine speed: a 20-statement indicator formula over a long
// history, and a text drawn on every bar.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "formula/formula_program.h"
#include "formula/testing/twenty_statements.h"
#include "series/large_buffers.h"

namespace {

// As the backtest runner does at start.
[[maybe_unused]] const bool kLargeBuffersKept = quorvel::series::KeepLargeBuffersInProcess();

using namespace formula_engine;

using formula_engine::testing::kTwentyStatements;

// QUORVEL_BENCH_BARS names a file of 3 x 1,000,000 little-endian doubles (highs,
// lows, closes); a 1,000,000-bar run takes its bars from it (opens are the
// previous closes) so that another tool can time the same series.
bool ReadBars(std::vector<KLineBar>& bars) {
  const char* path = std::getenv("QUORVEL_BENCH_BARS");
  // On false the bars are unchanged, as nothing is written until the whole file has been read.
  // MakeBars ignores the result and so keeps its generated bars.
  if (path == nullptr || bars.size() != 1000000) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::vector<double> columns(3 * bars.size());
  // One read fetches all 3,000,000 values; a shorter file counts as a failure.
  const bool ok = std::fread(columns.data(), sizeof(double), columns.size(), file) == columns.size();
  std::fclose(file);
  if (!ok) return false;
  for (std::size_t k = 0; k < bars.size(); ++k) {
    // The columns lie one after another, so bar 5 has its high at index 5, its low at 1000005 and
    // its close at 2000005.
    bars[k].high = columns[k];
    bars[k].low = columns[bars.size() + k];
    bars[k].close = columns[2 * bars.size() + k];
    // Bars are filled in rising order, so the previous close already comes from the file. The
    // first bar has none and opens at its own close.
    bars[k].open = k == 0 ? bars[k].close : bars[k - 1].close;
    // Volume and time keep their generated values, so the amount must be worked out again from the
    // new close.
    bars[k].amount = bars[k].close * static_cast<double>(bars[k].volume);
  }
  return true;
}

std::vector<KLineBar> MakeBars(std::size_t count) {
  // The fixed seed makes every run time the same random walk.
  std::mt19937_64 random(20240305);
  std::normal_distribution<double> step(0.0, 4.0);
  std::vector<KLineBar> bars(count);
  double price = 3000;
  for (std::size_t k = 0; k < count; ++k) {
    KLineBar& bar = bars[k];
    bar.time = 1709631000 + static_cast<int64_t>(k) * 60;
    std::time_t t = static_cast<std::time_t>(bar.time);
    // Fills the broken-down time in UTC from the same second, so both time fields agree whatever
    // the machine's time zone.
    gmtime_r(&t, &bar.tm);
    bar.open = price;
    price += step(random);
    bar.close = price;
    // High and low lie 1.5 outside the open and close, so every generated bar has a range of at
    // least 3.
    bar.high = std::max(bar.open, bar.close) + 1.5;
    bar.low = std::min(bar.open, bar.close) - 1.5;
    // Volumes cycle through 100 to 136.
    bar.volume = 100 + static_cast<int64_t>(k % 37);
    bar.amount = bar.close * static_cast<double>(bar.volume);
  }
  ReadBars(bars);
  return bars;
}

FormulaInput MakeInput(std::size_t count) {
  FormulaInput input;
  BuildFormulaBarSeries(MakeBars(count), 0, &input);
  return input;
}

// Unlike assert, this also works in release builds. It ends the whole process, and is called
// outside the timed loops.
void CheckOrAbort(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "wrong answer: %s\n", what);
    std::abort();
  }
}

void BM_CompileAndEvaluate20Statements(benchmark::State& state) {
  const std::size_t bars = static_cast<std::size_t>(state.range(0));
  FormulaInput input = MakeInput(bars);
  FormulaOutput output;
  for (auto _ : state) {
    // A new program on each pass puts compilation, evaluation and teardown all inside the timing.
    FormulaProgram program;
    if (!CompileFormula(&program, kTwentyStatements)) state.SkipWithError(program.error.c_str());
    // The input is reused, so variables left by one pass must not reach the next.
    input.variables.clear();
    EvaluateFormula(&program, input, output);
    benchmark::DoNotOptimize(output.lines.size());
  }
  // The answer, checked once: 20 lines and the last 20-bar average.
  CheckOrAbort(output.lines.size() == 20, "line count");
  double sum = 0;
  // Sums the last 20 closes directly, bars 99980 to 99999 of 100000, as an independent answer. It
  // needs at least 20 bars, since the unsigned subtraction would wrap. The tolerance allows for
  // rounding when the engine adds in another order.
  for (std::size_t k = bars - 20; k < bars; ++k) sum += input.close[k];
  CheckOrAbort(std::fabs(output.lines.at("M1").back() - sum / 20) < 1e-9, "MA(C, 20)");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bars));
}
BENCHMARK(BM_CompileAndEvaluate20Statements)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One window function alone over 1,000,000 bars.
void BM_EvaluateStd20(benchmark::State& state) {
  const std::size_t bars = 1000000;
  FormulaInput input = MakeInput(bars);
  FormulaProgram program;
  // Compiled once before the loop, so only evaluation is timed.
  CheckOrAbort(CompileFormula(&program, "A : STD(C, 20);"), "compile");
  FormulaOutput output;
  for (auto _ : state) {
    input.variables.clear();
    EvaluateFormula(&program, input, output);
    benchmark::DoNotOptimize(output.lines.size());
  }
  double sum = 0;
  for (std::size_t k = bars - 20; k < bars; ++k) sum += input.close[k];
  double squares = 0;
  for (std::size_t k = bars - 20; k < bars; ++k)
    squares += (input.close[k] - sum / 20) * (input.close[k] - sum / 20);
  // Dividing by 19 rather than 20 expects the sample standard deviation, n - 1 for a window of 20.
  CheckOrAbort(std::fabs(output.lines.at("A").back() - std::sqrt(squares / 19)) < 1e-9, "STD(C, 20)");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bars));
}
BENCHMARK(BM_EvaluateStd20)->Unit(benchmark::kMillisecond);

void BM_CompileOnly20Statements(benchmark::State& state) {
  for (auto _ : state) {
    FormulaProgram program;
    benchmark::DoNotOptimize(CompileFormula(&program, kTwentyStatements));
  }
}
BENCHMARK(BM_CompileOnly20Statements)->Unit(benchmark::kMicrosecond);

void BM_DrawTextOnEveryBar(benchmark::State& state) {
  const std::size_t bars = static_cast<std::size_t>(state.range(0));
  FormulaInput input = MakeInput(bars);
  FormulaProgram program;
  // The condition is the constant 1, so every bar gets its close as text with two decimals.
  CheckOrAbort(CompileFormula(&program, "DRAWTEXT(1, C, CON2STR(C, 2));"), "compile");
  FormulaOutput output;
  for (auto _ : state) {
    EvaluateFormula(&program, input, output);
    benchmark::DoNotOptimize(output.draw_items.data());
  }
  char expected[64];
  std::snprintf(expected, sizeof(expected), "%.2f", input.close.back());
  // The output is reused between passes, so an exact count also shows that evaluation replaces the
  // earlier items instead of adding to them.
  CheckOrAbort(output.draw_items.size() == bars, "one text per bar");
  // Comparing the last item with the last close also relies on the items being in bar order.
  CheckOrAbort(output.draw_items.back().text == expected, "last text");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bars));
}
BENCHMARK(BM_DrawTextOnEveryBar)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
