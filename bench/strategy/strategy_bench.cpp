// Local replay without Python: five days of one futures contract (41,000
// ticks a day) and ten A-shares (4,800 ticks a day each) through the bar
// builders of all eleven periods and the simulated ledger, which holds 50
// open lots marked at every tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "replay_days.h"
#include "series/large_buffers.h"

namespace {

// As the backtest runner does at start.
[[maybe_unused]] const bool kLargeBuffersKept = quorvel::series::KeepLargeBuffersInProcess();

using namespace quorvel::strategy::bench;
using quorvel::strategy::KLineCache;
using quorvel::strategy::Py_stKLineData;

void BM_LocalReplayWithoutPython(benchmark::State& state) {
  const auto& days = ReplayDays();
  const auto& day_symbols = ReplayDaySymbols();
  int64_t ticks = 0;
  int64_t bars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KLineCache cache(NoMarkets());
    StrategyPortfolio portfolio;
    OpenLots(portfolio, DayStart(0) - 86400);
    state.ResumeTiming();

    int64_t bars_closed = 0;
    const auto on_bar = [&bars_closed, &portfolio](const Py_stKLineData& event) {
      ++bars_closed;
      if (event.type == "1m") portfolio.RecalcTotals();
    };
    for (size_t day_idx = 0; day_idx < days.size(); ++day_idx) {
      const auto& day = days[day_idx];
      const auto& symbol_of_tick = day_symbols[day_idx];
      // As the replay does: each symbol's builders and position found once a day.
      std::vector<KLineCache::ReplaySymbol> interned;
      std::vector<quorvel::strategy::StkStrategyPosition*> positions;
      for (int symbol_idx = 0; symbol_idx <= kStocks; ++symbol_idx) {
        const std::string symbol = symbol_idx == 0 ? std::string(kFutures) : StockSymbol(symbol_idx - 1);
        interned.push_back(cache.InternReplaySymbol(symbol));
        positions.push_back(portfolio.GetPosition(symbol).get());
      }
      for (size_t tick_idx = 0; tick_idx < day.size(); ++tick_idx) {
        const T_TickData& tick = day[tick_idx];
        cache.OnReplayTick(interned[symbol_of_tick[tick_idx]], tick, on_bar);
        portfolio.MarkToMarket(*positions[symbol_of_tick[tick_idx]], tick);
      }
      cache.CloseDayBar(kFutures);
      for (int stock_idx = 0; stock_idx < kStocks; ++stock_idx) cache.CloseDayBar(StockSymbol(stock_idx));
      portfolio.ReleaseNextDayLots();
      portfolio.RecalcTotals();
      portfolio.StartNextDay();
      ticks += static_cast<int64_t>(day.size());
    }
    bars += bars_closed;
    benchmark::DoNotOptimize(portfolio.total_value);

    // The answer, once: every futures minute of the five days became a bar (the
    // cache keeping the newest within its cap), and the ledger still holds its lots.
    state.PauseTiming();
    std::vector<quorvel::strategy::stKLineData> minute_bars;
    cache.GetBars(kFutures, "1m", minute_bars);
    std::vector<quorvel::strategy::OpenHoldInfo> open;
    portfolio.ListOpenLots("", open);
    if (minute_bars.size() != KeptFuturesMinuteBars() || open.size() != kOpenLots) {
      state.SkipWithError("wrong replay result");
      break;  // timing stays paused: a skipped run may not resume it
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(ticks);
  state.counters["bars_per_run"] = benchmark::Counter(static_cast<double>(bars) / state.iterations());
}
BENCHMARK(BM_LocalReplayWithoutPython)->Unit(benchmark::kMillisecond);

}  // namespace
