// How fast the sandbox makes market data and starts: a day of ticks for an
// A-share and a night-session futures contract, a year of daily bars, and a
// whole sandbox start and stop on free ports.

#include <benchmark/benchmark.h>

#include "sandbox/sandbox.h"

namespace {

const sandbox::DemoData& Demo() {
  static const sandbox::DemoData demo = *sandbox::DemoData::Load(sandbox::DemoData::DefaultDir());
  return demo;
}

void BM_DayTicks(benchmark::State& state, const char* symbol) {
  sandbox::TickGenerator generator;
  const auto profile = Demo().ProfileOf(symbol);
  size_t ticks = 0;
  for (auto _ : state) {
    auto day = generator.DayTicks(symbol, profile, 20250106);
    ticks += day.size();
    benchmark::DoNotOptimize(day.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(ticks));
}
BENCHMARK_CAPTURE(BM_DayTicks, a_share, "sh600519")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DayTicks, futures_night, "au2506")->Unit(benchmark::kMillisecond);

void BM_YearOfDailyBars(benchmark::State& state) {
  const auto profile = Demo().ProfileOf("rb2505");
  for (auto _ : state) {
    sandbox::TickGenerator generator;  // cold cache: every day generated
    auto bars = generator.DailyBars("rb2505", profile, 20240101, 20241231);
    benchmark::DoNotOptimize(bars.data());
    state.counters["bars"] = static_cast<double>(bars.size());
  }
}
BENCHMARK(BM_YearOfDailyBars)->Unit(benchmark::kMillisecond);

void BM_SandboxStartStop(benchmark::State& state) {
  for (auto _ : state) {
    sandbox::Sandbox world(sandbox::SandboxOptions::ForTests());
    if (!world.Start().ok()) state.SkipWithError("start failed");
    world.Stop();
  }
}
BENCHMARK(BM_SandboxStartStop)->Unit(benchmark::kMillisecond);

}  // namespace
