#pragma once
// Deterministic market data: the ticks of one symbol on one trading day and
// the bars built from them. Every value follows from the symbol, the day and
// the instrument's profile, so two runs (or two processes) give identical
// data. Daily closes follow a mean-reverting random walk from the profile's
// base price; within a day the price is a random walk pinned to open at the
// previous close and close at the day's close, over the day's sessions.

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/market/trading_sessions.h"

namespace sandbox {

// What the generator needs to know of a symbol.
struct MarketProfile {
  double base_price = 10.0;
  double price_tick = 0.01;
  double daily_vol = 0.018;   // standard deviation of a day's return
  int lot = 100;              // volume step of one trade
  int64_t open_interest = 0;  // 0 for instruments without one
  TradingSessions sessions;
};

struct GenTick {
  int64_t timestamp_ms = 0;  // exchange wall clock counted as UTC
  double price = 0;
  int32_t volume = 0;  // cumulative for the day
  int32_t ask_volume = 0;
  double ask_price = 0;
  double bid_price = 0;
  int32_t bid_volume = 0;
  int32_t position = 0;  // open interest
};

struct GenBar {
  // End of the bar for intraday periods; 00:00:00 of the (first) trading day
  // for daily bars and longer.
  int64_t timestamp_s = 0;
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  int64_t volume = 0;
};

class TickGenerator {
 public:
  std::vector<GenTick> DayTicks(const std::string& symbol, const MarketProfile& profile, int yyyymmdd) const;

  // Bars of `period_s` seconds cut straight from the clock (for periods under
  // a minute), for days first..last.
  std::vector<GenBar> SecondBars(const std::string& symbol, const MarketProfile& profile, int first_day,
                                 int last_day, int period_s) const;
  // Bars of `period_s` seconds (a whole number of minutes) cut along the
  // trading minutes of the sessions, for days first..last.
  std::vector<GenBar> MinuteBars(const std::string& symbol, const MarketProfile& profile, int first_day,
                                 int last_day, int period_s) const;
  // Daily bars; `group` 'd', 'w' (weeks from Monday) or 'M' (calendar months).
  // A day still trading at `until_s` (exchange wall seconds) is the day so
  // far; later days are not there yet.
  std::vector<GenBar> DailyBars(const std::string& symbol, const MarketProfile& profile, int first_day,
                                int last_day, char group = 'd',
                                int64_t until_s = std::numeric_limits<int64_t>::max()) const;

  // Close of a trading day (the level the day's walk ends at).
  double DayClose(const std::string& symbol, const MarketProfile& profile, int yyyymmdd) const;

 private:
  GenBar DayBar(const std::string& symbol, const MarketProfile& profile, int yyyymmdd) const;
  // The day's bar of its ticks up to `until_s`; not cached, it changes as the clock goes.
  GenBar DayBarUntil(const std::string& symbol, const MarketProfile& profile, int yyyymmdd,
                     int64_t until_s) const;
  // One-minute bars of a day, cached: every period of a day comes from them,
  // so a backtest asking for seven periods generates each day's ticks once.
  std::vector<GenBar> DayMinutes(const std::string& symbol, const MarketProfile& profile, int yyyymmdd) const;

  mutable std::mutex cache_mu_;
  mutable std::map<std::string, GenBar> day_bar_cache_;              // "symbol|day"
  mutable std::map<std::string, std::vector<GenBar>> minute_cache_;  // "symbol|day", bounded
  mutable std::map<std::string, std::mutex> daily_mu_;               // by symbol, never dropped
  // Log levels of the daily walk from its epoch, one a calendar day.
  mutable std::map<std::string, std::vector<double>> close_levels_;  // "symbol|daily vol"
};

}  // namespace sandbox
