#pragma once
// The bar builder of one symbol and period: the bar under construction, the
// finished bars and the map of trading minutes to bar ends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strategy/market_records.h"
#include "strategy/trading_times.h"

namespace quorvel::strategy {

// The per-minute bar ends of one session map, built once and shared by every
// builder whose symbol trades on those sessions (thousands of them in a live cache).
struct SessionBarIndex {
  SessionBarMap map;
  std::vector<int32_t> minute_end;  // bar end (seconds of the day) by minute end / 60, -1 where none
  bool whole_minutes = true;  // every bar end is a whole minute: a tick's bar end depends on its minute only
};
using SessionBarIndexPtr = std::shared_ptr<const SessionBarIndex>;
SessionBarIndexPtr MakeSessionBarIndex(SessionBarMap map);

// The builder of one symbol and period.
struct stKLineDataList {
  int32_t period = 0;  // seconds
  std::string symbol;
  std::string period_name;
  stKLineData current;      // timestamp 0: no bar under construction
  int64_t last_volume = 0;  // reference for volume increments
  int64_t last_open_interest = 0;
  std::vector<stKLineData> bars;  // finished, in closing or loading order; the oldest go past max_bars
  int32_t notification_flag = 0;  // nonzero: live bars close unannounced
  size_t max_bars = 0;            // 0: keep every finished bar

  // Sets the bar map and its per-minute index (built here, or shared).
  void SetBarMap(SessionBarMap map);
  void SetBarIndex(SessionBarIndexPtr index) {
    bar_index_ = std::move(index);
    cached_minute_ = -1;
  }
  // Empty: bars are cut by the clock.
  const SessionBarMap& bar_map() const;
  // Appends a finished bar, dropping the oldest beyond max_bars.
  void AppendFinished(const stKLineData& bar);

  // Applies one tick; a finished bar is appended to `bars` and, when it is
  // to be announced, copied into `*closed` (which is then returned true).
  bool UpdateLive(double price, int64_t time_s, int64_t volume, double open_interest, stKLineData* closed);
  bool UpdateReplay(const T_TickData& tick, stKLineData* closed);

 private:
  template <bool kReplay>
  bool Update(double price, int64_t time_s, int64_t volume, double open_interest, stKLineData* closed);
  // Bar end for a tick at `time_s`, or 0 when the tick falls outside every session.
  int64_t BarEnd(int64_t time_s) const;

  // BarEnd through a one-minute memo where the bar end depends on the minute alone.
  int64_t MinuteBarEnd(int64_t time_s);

  SessionBarIndexPtr bar_index_;  // null: no sessions
  int64_t cached_minute_ = -1;    // time_s / 60 of the last BarEnd through the memo, -1: none
  int64_t cached_bar_end_ = 0;
};

}  // namespace quorvel::strategy
