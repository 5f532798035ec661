// Resident memory of a K-line cache fed the live ticks of 3,000 A-shares for one
// trading day (one tick every 3 s per symbol), as the terminal feeds every
// subscribed symbol. Run alone: the figure is the process's resident set.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "strategy/kline_cache.h"

namespace {

using quorvel::strategy::KLineCache;
using quorvel::strategy::MarketIdLookup;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

int64_t Wall(int hour, int minute, int second) {
  constexpr int64_t kDay20241202 = 20059;  // days since 1970-01-01
  return kDay20241202 * 86400 + hour * 3600 + minute * 60 + second;
}

void BM_KLineCacheMemoryOneDay(benchmark::State& state) {
  constexpr int kSymbols = 3000;
  std::vector<std::string> symbols;
  for (int sym_idx = 0; sym_idx < kSymbols; ++sym_idx) {
    char code[16];
    std::snprintf(code, sizeof(code), "%s%06d", sym_idx % 2 == 0 ? "sh" : "sz", 600000 + sym_idx);
    symbols.emplace_back(code);
  }
  const MarketIdLookup no_markets = [](const std::string&) -> std::optional<int32_t> { return std::nullopt; };
  for (auto _ : state) {
    const double before_mb = ResidentMegabytes();
    KLineCache cache(no_markets);
    if (state.range(0) > 0) cache.SetMaxBars(static_cast<size_t>(state.range(0)));
    int64_t volume = 0;
    size_t bars_finished = 0;
    auto feed_session = [&](int64_t from, int64_t to) {
      for (int64_t t = from; t < to; t += 3) {
        ++volume;
        for (size_t sym_idx = 0; sym_idx < symbols.size(); ++sym_idx) {
          cache.OnLiveQuote(symbols[sym_idx], 10.0 + static_cast<double>((t + sym_idx) % 97) / 100.0, t,
                            volume * 100, 0, [&bars_finished](auto&&) { ++bars_finished; });
        }
      }
    };
    feed_session(Wall(9, 30, 0), Wall(11, 30, 0));
    feed_session(Wall(13, 0, 0), Wall(15, 0, 0));
    const double after_mb = ResidentMegabytes();
    std::vector<quorvel::strategy::stKLineData> bars;
    cache.GetBars(symbols.back(), "1m", bars);
    // A wrong cache is not a fast one: a day holds 240 one-minute bars (a cap of 240 may
    // have just dropped a quarter of them).
    if (bars.size() < 180 || bars.size() > 241) state.SkipWithError("wrong number of one-minute bars");
    state.counters["resident_MB"] = after_mb - before_mb;
    state.counters["bars_finished"] = static_cast<double>(bars_finished);
  }
}
// Argument: finished bars kept per symbol and period (0: the cache's default).
BENCHMARK(BM_KLineCacheMemoryOneDay)->Arg(0)->Arg(240)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
