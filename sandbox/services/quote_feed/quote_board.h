#pragma once
// The current market as the sandbox sees it: for any symbol, the quote at the
// clock's present moment, read from the same deterministic day of ticks the
// tick server hands out (outside trading hours, the last tick before now).
// Tests may pin a symbol's price; pinning tells the watchers, so the trading
// centre re-prices its open orders at once.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"
#include "zov/clock.h"

namespace sandbox {

struct QuoteSnapshot {
  std::string symbol;
  int trading_day = 0;       // YYYYMMDD the quote belongs to
  int64_t timestamp_ms = 0;  // exchange wall clock counted as UTC
  double last = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double pre_close = 0;
  int64_t volume = 0;  // cumulative for the day
  double turnover = 0;
  double open_interest = 0;
  double bid = 0;
  double ask = 0;
  int64_t bid_volume = 0;
  int64_t ask_volume = 0;
  double price_tick = 0.01;
  // Cumulative for the day: trades at the ask count outer, the others inner.
  int64_t outer_volume = 0;
  int64_t inner_volume = 0;
};

class QuoteBoard {
 public:
  QuoteBoard(const DemoData* demo, const TickGenerator* generator, const zov::IClock* clock);

  QuoteSnapshot Quote(const std::string& symbol) const;
  const zov::IClock& clock() const { return *clock_; }
  // Today's date on the exchange's wall clock, YYYYMMDD.
  int ExchangeDate() const;

  // Pins a symbol's last price (tests); bid and ask follow it.
  void SetPrice(const std::string& symbol, double price);
  void ClearPrice(const std::string& symbol);

  using Watcher = std::function<void(const std::string& symbol)>;
  int64_t Watch(Watcher watcher);
  void Unwatch(int64_t token);

 private:
  struct DayCache {
    int day = 0;
    std::vector<GenTick> ticks;
    double pre_close = 0;
  };
  // The trading day whose session started last at or before `now_s`, or 0.
  int DayAt(const MarketProfile& profile, int64_t now_s) const;
  const DayCache& Day(const std::string& symbol, const MarketProfile& profile, int day) const;

  const DemoData* demo_;
  const TickGenerator* generator_;
  const zov::IClock* clock_;

  mutable std::mutex mu_;
  mutable std::map<std::string, DayCache> days_;  // latest day per symbol, at most kMaxCachedSymbols
  static constexpr size_t kMaxCachedSymbols = 256;
  std::map<std::string, double> pinned_;
  std::map<int64_t, Watcher> watchers_;
  int64_t next_token_ = 1;
};

}  // namespace sandbox
