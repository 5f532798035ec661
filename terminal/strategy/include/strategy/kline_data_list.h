#pragma once
// The bar builder of one symbol and period: the bar under construction, the
// finished bars and the map of trading minutes to bar ends.

#include <cstdint>
#include <string>
#include <vector>

#include "strategy/market_records.h"
#include "strategy/trading_times.h"

namespace quorvel::strategy {

// The builder of one symbol and period.
struct stKLineDataList {
  int32_t period = 0;  // seconds
  std::string symbol;
  std::string period_name;
  stKLineData current;            // timestamp 0: no bar under construction
  int64_t last_volume = 0;        // reference for volume increments
  int64_t last_open_interest = 0;
  std::vector<stKLineData> bars;  // finished, in closing or loading order
  SessionBarMap bar_map;          // empty: cut by the clock; set through SetBarMap
  int32_t notification_flag = 0;  // nonzero: live bars close unannounced

  // Sets the bar map and its per-minute index.
  void SetBarMap(SessionBarMap map);

  // Applies one tick; a finished bar is appended to `bars` and, when it is
  // to be announced, copied into `*closed` (which is then returned true).
  bool UpdateLive(double price, int64_t time_s, int64_t volume, double open_interest, stKLineData* closed);
  bool UpdateReplay(const T_TickData& tick, stKLineData* closed);

 private:
  template <bool kReplay>
  bool Update(double price, int64_t time_s, int64_t volume, double open_interest, stKLineData* closed);
  // Bar end for a tick at `time_s`, or 0 when the tick falls outside every session.
  int64_t BarEnd(int64_t time_s) const;

  // Bar end (seconds of the day) by minute end / 60, -1 where the map has none.
  std::vector<int32_t> minute_index_;
};

}  // namespace quorvel::strategy
