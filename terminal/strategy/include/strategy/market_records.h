#pragma once
// Bars and ticks as the strategy engine, the scripts and the windows see them.
// Market times count seconds on the exchanges' UTC+8 wall clock (a Unix time
// plus 28800), so a time modulo 86400 is the second of the exchange day.

#include <array>
#include <cstdint>
#include <string>

#include "net/reference_data.h"  // stInstrumentData

// The service clients' own bar and tick records (tick-server history).
struct stKLineData;
struct T_TickData;
namespace datafeed { class DepthMarketPush; }
namespace ticks { class Tick; }

namespace quorvel::strategy {

inline constexpr int64_t kWallClockOffsetSeconds = 28800;  // UTC+8
inline constexpr int64_t kSecondsPerDay = 86400;

// One bar. Intraday bars carry their end; a day bar the midnight that starts it.
struct stKLineData {
  int64_t timestamp = 0;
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
  std::array<int32_t, kTickLevels> ask_volume{};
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

// A finished bar handed to the bar callbacks.
struct Py_stKLineData {
  std::string symbol;
  std::string type;  // period name, "5s" .. "1d"
  stKLineData kdata;
  T_TickData tick;   // replay: the tick that finished the bar; live: default
};

using ::stInstrumentData;

// Tick from a quote-feed depth push (at most five levels a side).
T_TickData TickFromDepthPush(const datafeed::DepthMarketPush& push);
// Tick from a tick-server tick of `symbol` (one level a side).
T_TickData TickFromTicksServer(const ticks::Tick& tick, const std::string& symbol);

// The service clients' records (tick-server history) in the engine's form.
stKLineData BarFromNetBar(const ::stKLineData& bar);
T_TickData TickFromNetTick(const ::T_TickData& tick);

// Fills `type`, `volume_delta` and `position_delta` of a live tick against
// the previous tick of its symbol (a default tick when there is none).
void ClassifyLiveTick(const T_TickData& previous, T_TickData& tick);

}  // namespace quorvel::strategy
