#pragma once
// Bars and ticks as the strategy engine, the scripts and the windows see them.
// Market times count seconds on the exchanges' UTC+8 wall clock (a Unix time
// plus zov::kExchangeUtcOffsetSeconds), so a time modulo 86400 is the second of the exchange day.

#include <array>
#include <cstdint>
#include <string>

#include "net/market_records.h"
#include "net/reference_data.h"  // stInstrumentData

namespace quorvel::strategy {

inline constexpr int64_t kSecondsPerDay = 86400;

// The records themselves are shared with the service clients, which fill
// them from the tick server.
using ::stKLineData;
using ::T_TickData;
using quorvel::net::kFilledLevelsMax;
using quorvel::net::kTickLevels;
using quorvel::net::TickFromDepthPush;
using quorvel::net::TickFromTicksServer;

// A finished bar handed to the bar callbacks.
struct Py_stKLineData {
  std::string symbol;
  std::string type;  // period name, "5s" .. "1d"
  stKLineData kdata;
  T_TickData tick;  // replay: the tick that finished the bar; live: default
};

using ::stInstrumentData;

// Fills `type`, `volume_delta` and `position_delta` of a live tick against
// the previous tick of its symbol (a default tick when there is none).
void ClassifyLiveTick(const T_TickData& previous, T_TickData& tick);
// The replay's classification: no ask/bid rule, and nothing against an
// empty previous tick (the first of a symbol each day).
void ClassifyReplayTick(const T_TickData& previous, T_TickData& tick);

}  // namespace quorvel::strategy
