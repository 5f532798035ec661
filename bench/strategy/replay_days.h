#pragma once
// The benchmarks' replay days: five days of one futures contract (41,000
// ticks a day) and ten A-shares (4,800 ticks a day each), spread over the
// trading minutes of their sessions, and a ledger of 50 open lots.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../terminal/strategy/tests/replay_ticks.h"  // the strategy tests' own generator
#include "strategy/kline_cache.h"
#include "strategy/replay_tick_source.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/trading_times.h"

namespace quorvel::strategy::bench {

using quorvel::strategy::CTradingTimes;
using quorvel::strategy::MarketIdLookup;
using quorvel::strategy::StrategyPortfolio;
using quorvel::strategy::T_TickData;
using quorvel::strategy::testing::AddTicks;
using quorvel::strategy::testing::DayStart;

inline constexpr int kDays = 5;
inline constexpr int kFuturesTicksPerDay = 41000;
inline constexpr int kStockTicksPerDay = 4800;
inline constexpr int kStocks = 10;
inline constexpr int kOpenLots = 50;
inline const char* const kFutures = "rb2501";

// The futures minute bars the cache holds after the five days: every minute
// becomes a bar, and at its cap the cache drops its oldest quarter.
inline size_t KeptFuturesMinuteBars() {
  const size_t cap = quorvel::strategy::DefaultMaxBars(60);
  size_t kept = 0;
  for (int bar = 0; bar < kDays * 345; ++bar) {
    if (kept >= cap) kept -= std::min(kept, std::max<size_t>(1, cap / 4) + kept - cap);
    ++kept;
  }
  return kept;
}

inline std::string StockSymbol(int stock_idx) {
  char text[16];
  std::snprintf(text, sizeof(text), "sh6000%02d", stock_idx);
  return text;
}

// The replay's days, each sorted by time across symbols.
inline const std::vector<std::vector<T_TickData>>& ReplayDays() {
  static const std::vector<std::vector<T_TickData>> days = [] {
    CTradingTimes futures_sessions;
    futures_sessions.SetPresetD();
    CTradingTimes stock_sessions;
    stock_sessions.SetPresetA();
    uint32_t seed = 12345;
    std::vector<std::vector<T_TickData>> all(kDays);
    for (int day_idx = 0; day_idx < kDays; ++day_idx) {
      auto& ticks = all[static_cast<size_t>(day_idx)];
      ticks.reserve(kFuturesTicksPerDay + kStocks * kStockTicksPerDay);
      AddTicks(kFutures, futures_sessions, DayStart(day_idx), kFuturesTicksPerDay, 3500, seed, ticks);
      for (int stock_idx = 0; stock_idx < kStocks; ++stock_idx) {
        AddTicks(StockSymbol(stock_idx), stock_sessions, DayStart(day_idx), kStockTicksPerDay, 10 + stock_idx,
                 seed, ticks);
      }
      std::stable_sort(ticks.begin(), ticks.end(),
                       [](const T_TickData& a, const T_TickData& b) { return a.timestamp < b.timestamp; });
    }
    return all;
  }();
  return days;
}

// For each tick of each replay day, the index of its symbol: 0 the futures
// contract, 1 + n stock n (what the replay knows from the order it fetched in).
inline const std::vector<std::vector<uint8_t>>& ReplayDaySymbols() {
  static const std::vector<std::vector<uint8_t>> symbols = [] {
    std::vector<std::vector<uint8_t>> all;
    for (const auto& day : ReplayDays()) {
      auto& ids = all.emplace_back();
      ids.reserve(day.size());
      for (const T_TickData& tick : day) {
        uint8_t id = 0;
        for (int stock_idx = 0; stock_idx < kStocks; ++stock_idx) {
          if (tick.symbol == StockSymbol(stock_idx)) id = static_cast<uint8_t>(1 + stock_idx);
        }
        ids.push_back(id);
      }
    }
    return all;
  }();
  return symbols;
}

// 30 futures lots (long and short) and 2 stock lots on each of ten stocks.
inline void OpenLots(StrategyPortfolio& portfolio, int64_t time_s) {
  portfolio.SetTradeLineStream(nullptr);
  portfolio.set_starting_cash(1e9);
  auto futures = portfolio.GetPosition(kFutures);
  futures->multiplier = 10;
  futures->long_margin_ratio = 0.1;
  futures->short_margin_ratio = 0.1;
  int lots = 0;
  for (int lot_idx = 0; lot_idx < 30; ++lot_idx, ++lots) {
    double price = 3500 + lot_idx;
    if (lot_idx % 2 == 0)
      portfolio.BuyOpen(time_s, kFutures, price, 1 + lot_idx % 3);
    else
      portfolio.SellOpen(time_s, kFutures, price, 1 + lot_idx % 3);
  }
  for (int stock_idx = 0; stock_idx < kStocks; ++stock_idx) {
    portfolio.GetPosition(StockSymbol(stock_idx))->multiplier = 1;
    for (int lot_idx = 0; lot_idx < 2; ++lot_idx, ++lots) {
      double price = 10 + stock_idx;
      portfolio.OrderLots(time_s, StockSymbol(stock_idx), price, 1 + lot_idx);
    }
  }
  (void)lots;
}

// The replay days split back into one list per day and symbol.
class MemoryTickSource final : public quorvel::strategy::IReplayTickSource {
 public:
  MemoryTickSource() {
    const auto& days = ReplayDays();
    for (int day_idx = 0; day_idx < kDays; ++day_idx) {
      auto& by_symbol = days_[DayText(day_idx)];
      for (const T_TickData& tick : days[static_cast<size_t>(day_idx)])
        by_symbol[tick.symbol].push_back(tick);
    }
  }
  static std::string DayText(int day_idx) {
    const std::time_t t = static_cast<std::time_t>(DayStart(day_idx));
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[40];  // room for any int, which the compiler cannot rule out
    std::snprintf(text, sizeof(text), "%04d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
  }
  // Copies every day's lists now, for the next run to take without copying:
  // the tick server's reply arrives as fresh vectors too, but its decoding is
  // the client's work, not the replay's.
  void Stage() { staged_ = days_; }
  // The replay asks for several symbols of a day at once, from threads of its own.
  zov::Result<std::vector<T_TickData>> DayTicks(const std::string& day, const std::string& symbol) override {
    std::lock_guard lock(mutex_);
    const auto staged_day = staged_.find(day);
    if (staged_day != staged_.end()) {
      const auto staged = staged_day->second.find(symbol);
      if (staged != staged_day->second.end()) {
        std::vector<T_TickData> ticks = std::move(staged->second);
        staged_day->second.erase(staged);
        return ticks;
      }
    }
    return days_[day][symbol];
  }

 private:
  using Days = std::map<std::string, std::map<std::string, std::vector<T_TickData>>>;
  std::mutex mutex_;
  Days days_;
  Days staged_;
};

inline MarketIdLookup NoMarkets() {
  return [](const std::string&) -> std::optional<int32_t> { return std::nullopt; };
}

}  // namespace quorvel::strategy::bench
