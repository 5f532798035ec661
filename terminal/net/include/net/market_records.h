#pragma once
// Bars and ticks as the whole terminal keeps them: the service clients fill
// them from the tick server and the quote feed, the strategy engine, the
// chart and market watch read them. Market times count the exchanges' UTC+8
// wall clock as if it were UTC.

#include <array>
#include <cstdint>
#include <string>

#include "zov/result.h"

namespace datafeed { class DepthMarketPush; }
namespace ticks { class Tick; }

// One bar. Intraday bars carry their end; a day bar the midnight that starts it.
struct stKLineData {
  int64_t timestamp = 0;  // seconds
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  int32_t volume = 0;     // sum of per-tick volume increments
  int32_t position = 0;   // sum of open-interest changes
  double avg_price = 0;   // replay builder only
  double turnover = 0;    // replay builder only
};

inline constexpr int kTickLevels = 10;
inline constexpr int kFilledLevelsMax = 5;

// One tick. `timestamp` is wall-clock milliseconds.
struct T_TickData {
  std::string symbol;
  int64_t timestamp = 0;
  float price = 0;
  int32_t volume = 0;          // cumulative volume of the trading day
  int32_t position = 0;        // open interest
  int32_t type = 0;            // classification 0..9
  int32_t volume_delta = 0;
  int32_t position_delta = 0;
  int32_t bid_levels = 0;
  int32_t ask_levels = 0;
  std::array<int32_t, kTickLevels> ask_volume{};  // level 1 first
  std::array<float, kTickLevels> ask_price{};
  std::array<float, kTickLevels> bid_price{};
  std::array<int32_t, kTickLevels> bid_volume{};
  double pre_close = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double turnover = 0;
  double avg_price = 0;
  int64_t outer_volume = 0;
  int64_t inner_volume = 0;
  bool is_backtest = false;
};

// Market times the system can hold, in seconds: from 1990-01-01 up to 2100-01-01.
inline constexpr int64_t kEarliestTickSeconds = 631152000;
inline constexpr int64_t kLatestTickSeconds = 4102444800;

// Whether a depth push may become a record: its time lies in the range above and its
// last price and open interest are numbers. The error text names the symbol.
zov::Status CheckDepthPush(const datafeed::DepthMarketPush& push);

// Tick from a quote-feed depth push (at most five levels a side). Fields beyond the
// record's integer range are clamped; check the push first with CheckDepthPush.
T_TickData TickFromDepthPush(const datafeed::DepthMarketPush& push);
// Tick from a tick-server tick of `symbol` (one level a side).
T_TickData TickFromTicksServer(const ticks::Tick& tick, const std::string& symbol);
