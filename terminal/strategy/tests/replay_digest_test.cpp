// A fixed replay through the bar builders and the simulated ledger, reduced to
// one digest of every announced bar, every stored bar, every trade line and the
// ledger's totals: a faster replay path must leave it unchanged.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "replay_ticks.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/trading_times.h"

namespace quorvel::strategy {
namespace {

// FNV-1a over a text form with every double in full precision.
class Digest {
 public:
  void Add(const std::string& text) {
    for (unsigned char c : text) {
      hash_ ^= c;
      hash_ *= 1099511628211ull;
    }
  }
  void Add(const std::string& symbol, const std::string& period, const stKLineData& bar) {
    char text[256];
    std::snprintf(text, sizeof text, "%s|%s|%" PRId64 "|%.17g|%.17g|%.17g|%.17g|%d|%d|%.17g|%.17g;",
                  symbol.c_str(), period.c_str(), bar.timestamp, bar.open, bar.high, bar.low, bar.close,
                  bar.volume, bar.position, bar.avg_price, bar.turnover);
    Add(std::string(text));
  }
  void Add(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g;", value);
    Add(std::string(text));
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

using quorvel::strategy::testing::AddTicks;
using quorvel::strategy::testing::DayStart;

// One futures contract and one A-share with their sessions, a bar cache and a
// ledger holding the futures position's terms.
class ReplayDigestTest : public ::testing::Test {
 protected:
  ReplayDigestTest() : cache_([](const std::string&) -> std::optional<int32_t> { return std::nullopt; }) {
    futures_sessions_.SetPresetD();
    stock_sessions_.SetPresetA();
    // The digests were taken keeping 2,000 bars of every period.
    cache_.SetMaxBars(kDefaultMaxBars);
  }
  void OpenAccount(double cash) {
    portfolio_.set_starting_cash(cash);
    auto position = portfolio_.GetPosition(futures_);
    position->multiplier = 10;
    position->long_margin_ratio = 0.1;
    position->short_margin_ratio = 0.1;
  }
  // A day's ticks of both symbols in time order.
  std::vector<T_TickData> DayTicks(int day_idx, int futures_ticks, int stock_ticks, uint32_t& seed) const {
    std::vector<T_TickData> ticks;
    AddTicks(futures_, futures_sessions_, DayStart(day_idx), futures_ticks, 3500, seed, ticks);
    AddTicks(stock_, stock_sessions_, DayStart(day_idx), stock_ticks, 12.5, seed, ticks);
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const T_TickData& a, const T_TickData& b) { return a.timestamp < b.timestamp; });
    return ticks;
  }

  const std::string futures_ = "rb2501";
  const std::string stock_ = "sh600000";
  CTradingTimes futures_sessions_;
  CTradingTimes stock_sessions_;
  KLineCache cache_;
  StrategyPortfolio portfolio_;
};

TEST_F(ReplayDigestTest, BarsAndTradesOfAFixedReplayStayTheSame) {
  const std::string& futures = futures_;
  const std::string& stock = stock_;
  KLineCache& cache = cache_;
  StrategyPortfolio& portfolio = portfolio_;
  std::ostringstream trade_lines;
  portfolio.SetTradeLineStream(&trade_lines);
  OpenAccount(1e7);

  Digest digest;
  int minute_bars = 0;
  int five_minute_bars = 0;
  const auto on_bar = [&](Py_stKLineData event) {
    digest.Add(event.symbol, event.type, event.kdata);
    digest.Add(std::to_string(event.tick.timestamp));
    const int64_t time_s = event.tick.timestamp / 1000;
    double price = event.kdata.close;
    if (event.symbol == futures && event.type == "1m") {
      ++minute_bars;
      if (minute_bars % 7 == 0) portfolio.BuyOpen(time_s, futures, price, 1);
      if (minute_bars % 11 == 0) portfolio.SellOpen(time_s, futures, price, 2);
      if (minute_bars % 17 == 0) portfolio.SellClose(time_s, futures, price, 1);
      if (minute_bars % 19 == 0) portfolio.BuyClose(time_s, futures, price, 1);
      digest.Add(portfolio.RecalcTotals());
    }
    if (event.symbol == stock && event.type == "5m" && ++five_minute_bars % 5 == 0) {
      portfolio.OrderShares(time_s, stock, price, five_minute_bars % 10 == 0 ? -100 : 200);
    }
  };

  uint32_t seed = 777;
  for (int day_idx = 0; day_idx < 3; ++day_idx) {
    const std::vector<T_TickData> ticks = DayTicks(day_idx, 6000, 1500, seed);
    for (const T_TickData& tick : ticks) {
      cache.OnReplayTick(tick, on_bar);
      portfolio.MarkToMarket(tick);
    }
    cache.CloseDayBar(futures);
    cache.CloseDayBar(stock);
    portfolio.ReleaseNextDayLots();
    digest.Add(portfolio.RecalcTotals());
    portfolio.StartNextDay();
  }
  for (const std::string& symbol : {futures, stock}) {
    for (const std::string& period : cache.PeriodNames()) {
      std::vector<stKLineData> bars;
      cache.GetBars(symbol, period, bars);
      for (const auto& bar : bars) digest.Add(symbol, period, bar);
    }
  }
  digest.Add(trade_lines.str());
  digest.Add(portfolio.total_value);

  EXPECT_GT(minute_bars, 600);
  EXPECT_NE(trade_lines.str().find(futures), std::string::npos) << trade_lines.str().substr(0, 600);
  // Taken from the replay path before its speed-up; renewed when futures
  // closes stopped paying stamp tax and their commission took the multiplier,
  // and when a night session's day bar took its trading day.
  EXPECT_EQ(digest.value(), 14791146598694963154ull) << "digest " << digest.value();
}

// The replay's own path: symbols interned once a day, the day bar read before
// every tick, and every open lot's excursions and the marks after each day.
TEST_F(ReplayDigestTest, InternedReplayWithDayBarReadsAndLotExcursionsStaysTheSame) {
  const std::string& futures = futures_;
  const std::string& stock = stock_;
  KLineCache& cache = cache_;
  StrategyPortfolio& portfolio = portfolio_;
  portfolio.SetTradeLineStream(nullptr);
  OpenAccount(1e8);
  portfolio.GetPosition(stock)->multiplier = 1;

  Digest digest;
  int minute_bars = 0;
  const auto on_bar = [&](Py_stKLineData event) {
    digest.Add(event.symbol, event.type, event.kdata);
    if (event.symbol != futures || event.type != "1m") return;
    const int64_t time_s = event.tick.timestamp / 1000;
    double price = event.kdata.close;
    ++minute_bars;
    if (minute_bars % 5 == 0) portfolio.BuyOpen(time_s, futures, price, 1 + minute_bars % 3);
    if (minute_bars % 9 == 0) portfolio.SellOpen(time_s, futures, price, 1);
    if (minute_bars % 23 == 0) portfolio.SellClose(time_s, futures, price, 1);
    if (minute_bars % 13 == 0) portfolio.OrderShares(time_s, stock, price, 100);
  };
  const auto add_lots = [&digest, &portfolio] {
    for (const auto& pos : portfolio.position_list) {
      digest.Add(pos->long_open_pnl);
      digest.Add(pos->long_max_pnl);
      digest.Add(pos->long_min_pnl);
      digest.Add(pos->short_open_pnl);
      digest.Add(pos->short_max_pnl);
      digest.Add(pos->short_min_pnl);
      for (const auto* lots : {&pos->long_lots, &pos->short_lots}) {
        for (const auto& lot : *lots) {
          digest.Add(std::to_string(lot->max_profit) + "/" + std::to_string(lot->max_loss));
        }
      }
    }
  };

  uint32_t seed = 4242;
  for (int day_idx = 0; day_idx < 3; ++day_idx) {
    const std::vector<T_TickData> ticks = DayTicks(day_idx, 5000, 1200, seed);
    const KLineCache::ReplaySymbol interned[] = {cache.InternReplaySymbol(futures),
                                                 cache.InternReplaySymbol(stock)};
    for (size_t tick_idx = 0; tick_idx < ticks.size(); ++tick_idx) {
      const T_TickData& tick = ticks[tick_idx];
      const KLineCache::ReplaySymbol& symbol = interned[tick.symbol == futures ? 0 : 1];
      stKLineData day_bar;
      cache.GetCurrentDayBar(symbol, day_bar);
      if (tick_idx % 97 == 0) digest.Add(tick.symbol, "day", day_bar);
      cache.OnReplayTick(symbol, tick, on_bar);
      portfolio.MarkToMarket(tick);
      portfolio.UpdateLastPrice(tick);
    }
    add_lots();
    for (const std::string& symbol : {futures, stock}) {
      stKLineData day_bar;
      cache.GetCurrentBar(symbol, "1d", day_bar);
      digest.Add(symbol, "close", day_bar);
      cache.CloseDayBar(symbol);
    }
    portfolio.ReleaseNextDayLots();
    digest.Add(portfolio.RecalcTotals());
    portfolio.StartNextDay();
  }
  for (const std::string& symbol : {futures, stock}) {
    for (const std::string& period : cache.PeriodNames()) {
      std::vector<stKLineData> bars;
      cache.GetLastBars(symbol, period, 50, bars);
      for (const auto& bar : bars) digest.Add(symbol, period, bar);
    }
  }
  digest.Add(portfolio.total_value);

  EXPECT_GT(minute_bars, 600);
  EXPECT_GT(portfolio.GetPosition(futures)->long_lots.size(), 10u);
  // Taken from the replay path before its lazy averages and mark shortcuts;
  // renewed with the futures close fees and the night's trading day as above.
  EXPECT_EQ(digest.value(), 16323457389840407175ull) << "digest " << digest.value();
}

}  // namespace
}  // namespace quorvel::strategy
