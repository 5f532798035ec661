// Resident memory of a K-line cache fed the live ticks of 3,000 A-shares (one
// tick every 3 s per symbol), as the terminal feeds every subscribed symbol,
// after one trading day and after five. Each case runs in a child process of
// its own, so no case reuses memory another freed; the figures are the child's
// resident set grown since it started, per symbol.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "strategy/kline_cache.h"

namespace {

using quorvel::strategy::KLineCache;
using quorvel::strategy::MarketIdLookup;

constexpr int kSymbols = 3000;

double ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

int64_t Wall(int day, int hour, int minute, int second) {
  constexpr int64_t kDay20241202 = 20059;  // a Monday, days since 1970-01-01
  return (kDay20241202 + day) * 86400 + hour * 3600 + minute * 60 + second;
}

struct Figures {
  double kb_per_symbol_day1 = 0;
  double kb_per_symbol_day5 = 0;
  double held_mb_day5 = 0;
  int ok = 0;
};

// The case's work, in the child. Argument: finished bars kept per symbol and
// period with no budget, or 0 for the cache's defaults (per-period caps, 256 MB).
Figures RunCase(int64_t max_bars) {
  std::vector<std::string> symbols;
  for (int sym_idx = 0; sym_idx < kSymbols; ++sym_idx) {
    char code[16];
    std::snprintf(code, sizeof(code), "%s%06d", sym_idx % 2 == 0 ? "sh" : "sz", 600000 + sym_idx);
    symbols.emplace_back(code);
  }
  const MarketIdLookup no_markets = [](const std::string&) -> std::optional<int32_t> { return std::nullopt; };
  const double before_kb = ResidentKilobytes();
  Figures figures;
  KLineCache cache(no_markets);
  if (max_bars > 0) {
    cache.SetMaxBars(static_cast<size_t>(max_bars));
    cache.SetBudgetBytes(0);
  }
  cache.SetSymbolInUse(symbols.back(), true);  // a chart shows it
  for (int day = 0; day < 5; ++day) {
    int64_t volume = 0;
    auto feed_session = [&](int64_t from, int64_t to) {
      for (int64_t t = from; t < to; t += 3) {
        ++volume;
        for (size_t sym_idx = 0; sym_idx < symbols.size(); ++sym_idx) {
          cache.OnLiveQuote(symbols[sym_idx], 10.0 + static_cast<double>((t + sym_idx) % 97) / 100.0, t,
                            volume * 100, 0, nullptr);
        }
      }
    };
    feed_session(Wall(day, 9, 30, 0), Wall(day, 11, 30, 0));
    feed_session(Wall(day, 13, 0, 0), Wall(day, 15, 0, 0));
    const double per_symbol = (ResidentKilobytes() - before_kb) / kSymbols;
    if (day == 0) figures.kb_per_symbol_day1 = per_symbol;
    figures.kb_per_symbol_day5 = per_symbol;
  }
  figures.held_mb_day5 = static_cast<double>(cache.HeldBytes()) / (1024.0 * 1024.0);
  // A wrong cache is not a small one: the last symbol's one-minute bars span
  // the five days (1,200 kept by default, less a quarter dropped at the cap).
  std::vector<quorvel::strategy::stKLineData> bars;
  cache.GetBars(symbols.back(), "1m", bars);
  figures.ok = bars.size() >= 900 && bars.size() <= 1201 ? 1 : 0;
  return figures;
}

void BM_KLineCacheMemory(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      const Figures figures = RunCase(state.range(0));
      const ssize_t written = ::write(fds[1], &figures, sizeof(figures));
      ::_exit(written == static_cast<ssize_t>(sizeof(figures)) ? 0 : 1);
    }
    ::close(fds[1]);
    Figures figures;
    const ssize_t got = child > 0 ? ::read(fds[0], &figures, sizeof(figures)) : -1;
    ::close(fds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof(figures)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the case's process failed");
      return;
    }
    if (figures.ok == 0) state.SkipWithError("wrong number of one-minute bars");
    state.counters["KB_per_symbol_day1"] = figures.kb_per_symbol_day1;
    state.counters["KB_per_symbol_day5"] = figures.kb_per_symbol_day5;
    state.counters["MB_3000_symbols_day5"] = figures.kb_per_symbol_day5 * kSymbols / 1024.0;
    state.counters["cache_MB_held_day5"] = figures.held_mb_day5;
  }
}
// Argument: 0 = the cache's defaults; 2000 = 2,000 bars of every period, no budget (the old default).
BENCHMARK(BM_KLineCacheMemory)->Arg(0)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
