// How fast the sandbox makes market data and starts: a day of ticks for an
// A-share and a night-session futures contract, a year of daily bars, and a
// whole sandbox start and stop on free ports.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "sandbox/sandbox.h"

namespace {

// A count and a price checksum of generated data: the generator is
// deterministic, so every iteration must give the first one's answer.
struct Answer {
  size_t count = 0;
  double checksum = 0;
  bool operator==(const Answer&) const = default;
};

template <typename Rows, typename Price>
Answer AnswerOf(const Rows& rows, Price price) {
  Answer answer{rows.size(), 0};
  for (const auto& row : rows) answer.checksum += price(row);
  return answer;
}

const sandbox::DemoData& Demo() {
  static const sandbox::DemoData demo = *sandbox::DemoData::Load(sandbox::DemoData::DefaultDir());
  return demo;
}

void BM_DayTicks(benchmark::State& state, const char* symbol) {
  sandbox::TickGenerator generator;
  const auto profile = Demo().ProfileOf(symbol);
  size_t ticks = 0;
  Answer first;
  for (auto _ : state) {
    auto day = generator.DayTicks(symbol, profile, 20250106);
    ticks += day.size();
    benchmark::DoNotOptimize(day.data());
    const Answer answer = AnswerOf(day, [](const auto& tick) { return tick.price; });
    if (first.count == 0) first = answer;
    if (answer.count == 0 || !(answer == first)) {
      state.SkipWithError("the day's ticks are empty or differ between runs");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(ticks));
  state.counters["checksum"] = first.checksum;
}
BENCHMARK_CAPTURE(BM_DayTicks, a_share, "sh600519")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DayTicks, futures_night, "au2506")->Unit(benchmark::kMillisecond);

void BM_YearOfDailyBars(benchmark::State& state) {
  const auto profile = Demo().ProfileOf("rb2505");
  Answer first;
  for (auto _ : state) {
    sandbox::TickGenerator generator;  // cold cache: every day generated
    auto bars = generator.DailyBars("rb2505", profile, 20240101, 20241231);
    benchmark::DoNotOptimize(bars.data());
    const Answer answer = AnswerOf(bars, [](const auto& bar) { return bar.close; });
    if (first.count == 0) first = answer;
    // About 240 trading days in a year of a mainland futures exchange.
    if (answer.count < 200 || answer.count > 260 || !(answer == first)) {
      state.SkipWithError("a year of daily bars has the wrong count or differs between runs");
      break;
    }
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
