#pragma once
// What the strategy engine hands the K-line chart: its bar record and its
// bucket alignment. The chart keeps the same fields.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/kline_bar.h"

namespace quorvel::strategy {

// One chart bar. Calendar fields are the time broken down as UTC, in the
// order and form of std::tm.
struct ChartBarRecord {
  std::string text;  // left empty by the engine
  int64_t time = 0;  // wall-clock seconds
  int32_t tm_sec = 0;
  int32_t tm_min = 0;
  int32_t tm_hour = 0;
  int32_t tm_mday = 0;
  int32_t tm_mon = 0;   // 0..11
  int32_t tm_year = 0;  // years since 1900
  int32_t tm_wday = 0;
  int32_t tm_yday = 0;
  int32_t tm_isdst = 0;
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  int64_t volume = 0;
  int64_t reserved = 0;
  double turnover = 0;
  int64_t buy_volume = 0;
  int64_t sell_volume = 0;
};

// The chart's bars from the engine's records (the one conversion).
std::vector<formula_engine::KLineBar> ToKLineBars(const std::vector<ChartBarRecord>& records);

// Fills the calendar fields of `bar` from `bar.time` broken down as UTC.
void FillUtcCalendar(ChartBarRecord& bar);

// End of the period bucket that holds `time` (wall-clock seconds); a period
// of a day or more gives the day start.
int64_t AlignTimeToPeriod(int64_t time, int32_t period_seconds);

}  // namespace quorvel::strategy
