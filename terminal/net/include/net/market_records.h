#pragma once
// Bars and ticks as the whole terminal keeps them: the service clients fill
// them from the tick server and the quote feed, the strategy engine, the
// chart and market watch read them. Market times count the exchanges' UTC+8
// wall clock as if it were UTC.

#include <array>
#include <cstdint>
#include <string>

#include "net/depth_quote.h"
#include "zov/result.h"

namespace datafeed {
class DepthMarketPush;
}
namespace ticks {
class Tick;
}

// One bar. Intraday bars carry their end; a day bar the midnight that starts it.
struct stKLineData {
  int64_t timestamp = 0;  // seconds
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  int32_t volume = 0;    // sum of per-tick volume increments
  int32_t position = 0;  // sum of open-interest changes
  double avg_price = 0;  // replay builder only
  double turnover = 0;   // replay builder only
};

namespace quorvel::net {

inline constexpr int kTickLevels = 10;
inline constexpr int kFilledLevelsMax = kQuoteLevels;

}  // namespace quorvel::net

// One tick. `timestamp` is wall-clock milliseconds.
struct T_TickData {
  std::string symbol;          // exchange-prefixed code ("sh600519", "rb2505"); empty until filled
  int64_t timestamp = 0;       // wall-clock time, milliseconds since the epoch; 0: none
  float price = 0;             // last price, in the instrument's currency; 0: no trade yet
  int32_t volume = 0;          // cumulative volume of the trading day, in lots/shares
  int32_t position = 0;        // open interest, in lots (0 for stocks)
  int32_t type = 0;            // classification 0..9 (0: unclassified)
  int32_t volume_delta = 0;    // volume since the previous tick, in lots/shares
  int32_t position_delta = 0;  // open-interest change since the previous tick, in lots
  int32_t bid_levels = 0;      // depth levels filled on the bid side (0..kTickLevels)
  int32_t ask_levels = 0;      // depth levels filled on the ask side (0..kTickLevels)
  std::array<int32_t, quorvel::net::kTickLevels>
      ask_volume{};  // lots/shares per level, level 1 first; 0 when empty
  std::array<float, quorvel::net::kTickLevels> ask_price{};  // price per level, level 1 first; 0 when empty
  std::array<float, quorvel::net::kTickLevels> bid_price{};  // price per level, level 1 first; 0 when empty
  std::array<int32_t, quorvel::net::kTickLevels>
      bid_volume{};          // lots/shares per level, level 1 first; 0 when empty
  double pre_close = 0;      // previous day's close (settlement for futures); 0: unknown
  double open = 0;           // today's open; 0 before the first trade
  double high = 0;           // today's high; 0 before the first trade
  double low = 0;            // today's low; 0 before the first trade
  double turnover = 0;       // cumulative traded value of the day, in the currency
  double avg_price = 0;      // volume-weighted average price of the day; 0: unknown
  int64_t outer_volume = 0;  // cumulative volume traded at the ask (buyer-initiated)
  int64_t inner_volume = 0;  // cumulative volume traded at the bid (seller-initiated)
  bool is_backtest = false;  // true for ticks of a local replay, false for live ones
};

namespace quorvel::net {

// Market times the system can hold, in seconds: from 1990-01-01 up to 2100-01-01.
inline constexpr int64_t kEarliestTickSeconds = 631152000;
inline constexpr int64_t kLatestTickSeconds = 4102444800;

// Whether a depth push may become a record: its time lies in the range above, its
// last price is a number above zero, its volume and open interest are not below
// zero. The error text names the symbol.
zov::Status CheckDepthPush(const datafeed::DepthMarketPush& push);

zov::Status CheckDepthQuote(const DepthQuote& quote);

// Tick from a quote-feed depth push (at most five levels a side). Fields beyond the
// record's integer range are clamped; check the push first with CheckDepthPush.
T_TickData TickFromDepthPush(const datafeed::DepthMarketPush& push);
// The same into `tick`, a default-constructed record (a queue's slot): the
// fields a push does not fill keep their defaults.
void FillTickFromDepthPush(const datafeed::DepthMarketPush& push, T_TickData& tick);
// The same from a push's quote, read from its frame or viewed in its message.
void FillTickFromDepthQuote(const DepthQuote& quote, T_TickData& tick);
// Tick from a tick-server tick of `symbol` (one level a side).
T_TickData TickFromTicksServer(const ticks::Tick& tick, const std::string& symbol);

}  // namespace quorvel::net
