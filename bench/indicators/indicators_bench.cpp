// Throughput of the kernels and script functions over 1,000,000 bars of a random
// walk; items per second are bars per second. Each benchmark checks its answer once.
// QUORVEL_BENCH_BARS names a file of 3 x 1,000,000 little-endian doubles (highs,
// lows, closes) to run on instead, so that another tool can time the same series.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "indicators/indicator_kernels.h"
#include "indicators/script_indicators.h"
#include "series/large_buffers.h"

namespace quorvel::indicators {
namespace {

// As the backtest runner does at start.
[[maybe_unused]] const bool kLargeBuffersKept = series::KeepLargeBuffersInProcess();

// The number of bars in each series. ReadBars takes exactly this many doubles per column and the
// size checks compare with it, so a series file written for one value does not fit another.
constexpr std::size_t kBars = 1'000'000;

struct Walk {
  std::vector<double> high, low, close;
};

// Reads the three columns back to back in the order high, low, close, as raw doubles in the
// machine's own byte order. One short column makes the result false and leaves w partly filled,
// which the caller has to discard. Bytes after the third column are not looked at.
bool ReadBars(const char* path, Walk& w) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool ok = true;
  for (std::vector<double>* column : {&w.high, &w.low, &w.close}) {
    column->resize(kBars);
    ok = ok && std::fread(column->data(), sizeof(double), kBars, file) == kBars;
  }
  std::fclose(file);
  return ok;
}

// The series is built on the first call and kept for the rest of the process, so references to its
// columns stay valid. Benchmarks call this before their timed loop, which keeps the building out
// of the figures.
const Walk& Bars() {
  static const Walk walk = [] {
    Walk w;
    if (const char* path = std::getenv("QUORVEL_BENCH_BARS")) {
      if (ReadBars(path, w)) return w;
      std::fprintf(stderr, "cannot read %s; using the built-in walk\n", path);
      // The walk below appends with push_back, so columns left from a failed read would come
      // before it and make the series longer than kBars.
      w = Walk{};
    }
    // The fixed seed repeats the same walk in every run with the same standard library. Each bar
    // draws its step, then the high wick, then the low wick; another order gives another series.
    std::mt19937_64 rng(42);
    std::normal_distribution<double> step(0.0, 0.01);
    std::normal_distribution<double> wick(0.0, 0.004);
    double price = 100.0;
    for (std::size_t bar = 0; bar < kBars; ++bar) {
      const double open = price;
      // Multiplying by an exponential keeps the price above zero however long the walk falls. One
      // standard deviation is about 1% a bar.
      price *= std::exp(step(rng));
      w.close.push_back(price);
      // The wick widens the range outward from open and close, so high is at least both and low at
      // most both. With open 100, close 101 and both wicks 0.004, high is 101.404 and low is 99.6.
      w.high.push_back(std::max(open, price) * (1.0 + std::fabs(wick(rng))));
      w.low.push_back(std::min(open, price) * (1.0 - std::fabs(wick(rng))));
    }
    return w;
  }();
  return walk;
}

// Calls compute once outside the timed loop and hands the result to check; on a wrong answer
// nothing is timed. Inside the loop each result is built and destroyed again, so allocating and
// freeing the output count as part of the cost.
template <typename Compute, typename Check>
void Run(benchmark::State& state, Compute compute, Check check) {
  if (!check(compute())) {
    state.SkipWithError("wrong answer");
    return;
  }
  for (auto _ : state) {
    auto result = compute();
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBars));
}

// The tolerance is relative to b, the reference value, once b exceeds 1, and absolute below that:
// b = 100 allows a difference of 1e-7, b = 0.5 allows 1e-9. A NaN on either side compares false
// and fails the check.
bool Near(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

void BM_KernelEma(benchmark::State& state) {
  const auto& close = Bars().close;
  Run(
      state, [&] { return ComputeEma(close, 12); },
      [&](const std::vector<double>& out) { return out.size() == kBars && out[0] == close[0]; });
}

void BM_ScriptEma(benchmark::State& state) {
  const auto& close = Bars().close;
  // The kernel's answer is computed before Run, so it serves as the reference without being timed.
  const std::vector<double> kernel = ComputeEma(close, 12);
  Run(
      state, [&] { return script::EMA(close, 12).value(); },
      [&](const Series& out) { return Near(out.back(), kernel.back()); });
}

void BM_ScriptMa(benchmark::State& state) {
  const auto& close = Bars().close;
  double tail = 0.0;
  // Sums the closes of bars 999,980 to 999,999 directly, which gives the last 20-bar mean
  // independently of the function under test.
  for (std::size_t bar = kBars - 20; bar < kBars; ++bar) tail += close[bar];
  Run(
      state, [&] { return script::MA(close, 20).value(); },
      [&](const Series& out) { return Near(out.back(), tail / 20.0); });
}

// The kernel takes close, low, high, while script::KDJ below takes high, low, close. All are
// vectors of double, so a swapped pair would still compile.
void BM_KernelKdj(benchmark::State& state) {
  const auto& w = Bars();
  Run(
      state, [&] { return ComputeKdj(w.close, w.low, w.high, 9, 3, 3); },
      [&](const KdjSeries& out) {
        return out.k.size() == kBars && out.k.back() >= 0.0 && out.k.back() <= 100.0;
      });
}

void BM_ScriptKdj(benchmark::State& state) {
  const auto& w = Bars();
  Run(
      state, [&] { return script::KDJ(w.high, w.low, w.close, 9, 3, 3).value(); },
      [&](const script::KdjLines& out) { return out.k.size() == kBars && out.k.back() >= 0.0; });
}

// The MACD kernel returns its three lines in a KdjSeries: j must be twice the gap between k and d,
// and BM_ScriptMacd compares k with the script's dif line.
void BM_KernelMacd(benchmark::State& state) {
  const auto& close = Bars().close;
  Run(
      state, [&] { return ComputeMacd(close, 12, 26, 9); },
      [&](const KdjSeries& out) { return Near(out.j.back(), 2.0 * (out.k.back() - out.d.back())); });
}

void BM_ScriptMacd(benchmark::State& state) {
  const auto& close = Bars().close;
  const KdjSeries kernel = ComputeMacd(close, 12, 26, 9);
  Run(
      state, [&] { return script::MACD(close, 12, 26, 9).value(); },
      [&](const script::MacdLines& out) { return Near(out.dif.back(), kernel.k.back()); });
}

// The comparison is strict, so it relies on the last 20 closes not all being equal; with zero
// deviation the upper band would lie on the middle one.
void BM_ScriptBoll(benchmark::State& state) {
  const auto& close = Bars().close;
  Run(
      state, [&] { return script::BOLL(close, 20, 2.0).value(); },
      [&](const script::BollBands& out) { return out.upper.back() > out.middle.back(); });
}

void BM_KernelRollingHighest(benchmark::State& state) {
  const auto& high = Bars().high;
  // The window length comes from the Arg values at the registration.
  const int n = static_cast<int>(state.range(0));
  Run(
      state, [&] { return RollingHighest(high, n); },
      [&](const std::vector<double>& out) { return out.back() >= high.back(); });
}

void BM_KernelRollingLowest(benchmark::State& state) {
  const auto& low = Bars().low;
  const int n = static_cast<int>(state.range(0));
  Run(
      state, [&] { return RollingLowest(low, n); },
      [&](const std::vector<double>& out) { return out.back() <= low.back(); });
}

// The comparison is exact, without Near, because a rolling extreme is one of the input values and
// involves no rounding.
void BM_ScriptHhv(benchmark::State& state) {
  const auto& high = Bars().high;
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> kernel = RollingHighest(high, n);
  Run(
      state, [&] { return script::HHV(high, n).value(); },
      [&](const Series& out) { return out.back() == kernel.back(); });
}

void BM_ScriptLlv(benchmark::State& state) {
  const auto& low = Bars().low;
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> kernel = RollingLowest(low, n);
  Run(
      state, [&] { return script::LLV(low, n).value(); },
      [&](const Series& out) { return out.back() == kernel.back(); });
}

// The floor every kernel is measured against: one copy of the closes.
void BM_MemoryCopy(benchmark::State& state) {
  const auto& close = Bars().close;
  Run(
      state, [&] { return std::vector<double>(close); },
      [&](const std::vector<double>& out) {
        return std::memcmp(out.data(), close.data(), kBars * sizeof(double)) == 0;
      });
}

BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelEma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptMa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptBoll)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, so the times for 9, 60 and 250 bars show whether the cost
// grows with the window.
BENCHMARK(BM_KernelRollingHighest)->Arg(9)->Arg(60)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelRollingLowest)->Arg(9)->Arg(60)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptHhv)->Arg(9)->Arg(60)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLlv)->Arg(9)->Arg(60)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::indicators
