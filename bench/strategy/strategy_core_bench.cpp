// The strategy core's own loops: the local backtest replay with a script
// host that defines no callback and a tick source in memory, and the live
// path's depth pushes for a large universe.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <map>
#include <memory>

#include "datafeed.pb.h"
#include "replay_days.h"
#include "series/large_buffers.h"
#include "strategy/replay_tick_source.h"
#include "strategy/script_host.h"
#include "strategy/strategy_core.h"
#include "strategy/window_poster.h"

namespace {

using namespace quorvel::strategy::bench;
using namespace quorvel::strategy;

// As the backtest runner does at start: a day's tick vectors reuse memory.
[[maybe_unused]] const bool kLargeBuffersKeptForReplay = quorvel::series::KeepLargeBuffersInProcess();

// The bool callbacks return false and the rest do nothing, so no strategy code adds to the time
// measured for the replay.
class NoScript final : public IScriptHost {
 public:
  void StartInterpreter(const std::wstring&) override {}
  void LoadStrategy(StrategyCore&) override {}
  void ReleaseScript() override {}
  bool CallBeforeTrading() override { return false; }
  bool CallOpenAuction() override { return false; }
  bool CallCloseAuction() override { return false; }
  bool CallHandleData() override { return false; }
  bool CallHandleTick(const T_TickData&) override { return false; }
  bool CallAfterTrading() override { return false; }
  void CallBarHandlers(const Py_stKLineData&) override {}
};

// The tick source and the script host serve every iteration, while the core is built anew with the
// clock paused, so its cache and ledger start fresh. The result check is kept off the clock too.
void BM_StrategyCoreReplay(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  auto source = std::make_shared<MemoryTickSource>();
  NoScript host;
  std::vector<std::string> universe{kFutures};
  for (int stock_idx = 0; stock_idx < kStocks; ++stock_idx) universe.push_back(StockSymbol(stock_idx));
  int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    source->Stage();
    StrategyCore core;
    core.SetScriptHost(&host);
    core.SetReplayTickSource(source);
    core.Cache().Init();
    // The lots get a time 86,400 seconds, one day, before the first replayed day, so they predate
    // every tick.
    OpenLots(core.Portfolio(), DayStart(0) - 86400);
    StrategyRunParams params;
    params.run_mode = kRunModeLocalBacktest;
    params.start_date = MemoryTickSource::DayText(0);
    params.end_date = MemoryTickSource::DayText(kDays - 1);
    // The handles carry raw addresses of this core's cache and portfolio, and the core dies at the
    // end of the iteration. Start must therefore run again for each new core before its replay
    // begins.
    StrategyContext::Instance().Start(EngineHandles{nullptr, &core.Cache(), &core.Portfolio(), nullptr},
                                      params, nullptr);
    StrategyContext::Instance().SetUniverse(universe);
    // The context is a shared instance that outlives each core, so the day count is set to zero
    // here for the comparison with kDays after the run.
    StrategyContext::Instance().SetTradingDays(0);
    state.ResumeTiming();

    core.RunLocalBacktest();

    state.PauseTiming();
    std::vector<stKLineData> minute_bars;
    core.Cache().GetBars(kFutures, "1m", minute_bars);
    std::vector<OpenHoldInfo> open;
    core.Portfolio().ListOpenLots("", open);
    // The day count shows that the replay went through all its days, the bar count that the cache
    // was fed, and the lot count that the ledger kept its holdings. A fast but incomplete run is
    // thus reported as an error, not as a good time.
    if (StrategyContext::Instance().TradingDays() != kDays || minute_bars.size() != KeptFuturesMinuteBars() ||
        open.size() != kOpenLots) {
      state.SkipWithError("wrong replay result");
      break;  // timing stays paused: a skipped run may not resume it
    }
    // The ticks are worked out from the constants, not counted: 41,000 + 10 × 4,800 is 89,000 a
    // day, or 445,000 for five days. A change to the staged data must keep these constants true.
    ticks += static_cast<int64_t>(kDays) * (kFuturesTicksPerDay + kStocks * kStockTicksPerDay);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(ticks);
}
BENCHMARK(BM_StrategyCoreReplay)->Unit(benchmark::kMillisecond);

// Counts what a window would receive and frees it at once.
class CountingWindow final : public IMainWindowPoster {
 public:
  // The unnamed parameter owns the payload, which is destroyed when the call ends, so posted
  // payloads do not pile up in the memory growth measured below.
  bool Post(uint32_t, std::unique_ptr<PostedPayload>) override {
    ++posts;
    return true;
  }
  int64_t posts = 0;
};

// The second field of statm is the resident set in pages; the first is read only to get past it.
// Pages are taken as 4,096 bytes, so 2,560 pages give 10,485,760 bytes. The result is 0 when the
// file cannot be opened or read.
int64_t ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<int64_t>(resident) * 4096;
}

// 2,000 symbols pushed every 3 s for one simulated hour (10:00 to 11:00).
void BM_HandleDepthMarket(benchmark::State& state) {
  constexpr int kSymbols = 2000;
  constexpr int kRounds = 3600 / 3;
  std::vector<datafeed::DepthMarketPush> pushes(kSymbols);
  for (int symbol_idx = 0; symbol_idx < kSymbols; ++symbol_idx) {
    char symbol[16];
    // Index 0 gives sh600000, the symbol looked up after the run, and index 1999 gives sh601999.
    std::snprintf(symbol, sizeof(symbol), "sh6%05d", symbol_idx);
    auto& push = pushes[static_cast<size_t>(symbol_idx)];
    push.set_symbol(symbol);
    // The five levels are added once here because the loop below sets level 0 by index, which
    // needs an existing element. The other levels keep price 0.
    for (int level = 0; level < 5; ++level) {
      push.add_askprice(0);
      push.add_askvolume(100);
      push.add_bidprice(0);
      push.add_bidvolume(100);
    }
  }
  const int64_t hour_start = DayStart(0) + 10 * 3600;
  for (auto _ : state) {
    // Declared before the core, which holds its address, so the window is destroyed after it.
    CountingWindow window;
    StrategyCore core;
    core.SetMainWindow(&window);
    core.Cache().Init();
    const int64_t rss_before = ResidentBytes();
    for (int round = 0; round < kRounds; ++round) {
      for (int symbol_idx = 0; symbol_idx < kSymbols; ++symbol_idx) {
        auto& push = pushes[static_cast<size_t>(symbol_idx)];
        // Symbol 51 in round 8 is priced 10 + 1 + 0.01 = 11.01: the base differs between
        // neighbouring symbols and the cents repeat every seven rounds.
        const double price = 10 + symbol_idx % 50 + (round % 7) * 0.01;
        push.set_timestamp(hour_start + round * 3);
        push.set_lastprice(price);
        push.set_volume(1000 + round * 10);
        push.set_openinterest(0);
        push.set_askprice(0, price + 0.01);
        push.set_bidprice(0, price - 0.01);
        core.HandleDepthMarket(push);
      }
    }
    // Read while the core is still alive, so the growth includes what its cache holds after the
    // hour.
    const int64_t rss_after = ResidentBytes();
    std::vector<stKLineData> minute_bars;
    core.Cache().GetBars("sh600000", "1m", minute_bars);
    // Each push must cause exactly one post. The last round is stamped 3,597 s after the start,
    // 10:59:57, so the pushes touch 60 different minutes.
    if (window.posts != static_cast<int64_t>(kSymbols) * kRounds || minute_bars.size() < 60) {
      state.SkipWithError("wrong live result");
    }
    // The flags multiply the value by the iterations, divide by the elapsed time and invert the
    // result, which gives seconds per push: 2.4 s for 2,400,000 pushes is 0.000001, printed as 1u.
    state.counters["us_per_push"] =
        benchmark::Counter(static_cast<double>(kSymbols) * kRounds,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rss_growth_MB"] = static_cast<double>(rss_after - rss_before) / (1024.0 * 1024.0);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSymbols) * kRounds);
}
// The memory counter is overwritten in each iteration, and a second one could reuse memory freed
// by the first and show less growth, so the count is fixed at one.
BENCHMARK(BM_HandleDepthMarket)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
