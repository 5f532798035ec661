/*
 * Converts stored chart bars into the formula engine's bars, fills their calendar fields from the
 * timestamp in UTC, and aligns times to a period by the engine's own rule.
 */
#include "strategy/chart_bar_record.h"

#include <ctime>

#include "formula/bar_time.h"

namespace quorvel::strategy {

// Keeps the order and number of the records. The calendar fields are copied, not recomputed, so
// they must already agree with `time`.
std::vector<formula_engine::KLineBar> ToKLineBars(const std::vector<ChartBarRecord>& records) {
  std::vector<formula_engine::KLineBar> bars;
  bars.reserve(records.size());
  for (const auto& r : records) {
    formula_engine::KLineBar bar;
    bar.symbol = r.text;
    bar.time = r.time;
    bar.tm.tm_sec = r.tm_sec;
    bar.tm.tm_min = r.tm_min;
    bar.tm.tm_hour = r.tm_hour;
    bar.tm.tm_mday = r.tm_mday;
    bar.tm.tm_mon = r.tm_mon;
    bar.tm.tm_year = r.tm_year;
    bar.tm.tm_wday = r.tm_wday;
    bar.tm.tm_yday = r.tm_yday;
    bar.tm.tm_isdst = r.tm_isdst;
    bar.open = r.open;
    bar.close = r.close;
    bar.high = r.high;
    bar.low = r.low;
    bar.volume = r.volume;
    // The trade count travels in the record's `reserved` field.
    bar.tradeCount = r.reserved;
    bar.amount = r.turnover;
    bar.buyVolume = r.buy_volume;
    bar.sellVolume = r.sell_volume;
    bars.push_back(std::move(bar));
  }
  return bars;
}

// Follows struct tm: months count from 0 and years from 1900. If the time cannot be converted, the
// bar keeps its former fields.
void FillUtcCalendar(ChartBarRecord& bar) {
  const std::time_t t = static_cast<std::time_t>(bar.time);
  std::tm parts{};
  if (gmtime_r(&t, &parts) == nullptr) return;
  bar.tm_sec = parts.tm_sec;
  bar.tm_min = parts.tm_min;
  bar.tm_hour = parts.tm_hour;
  bar.tm_mday = parts.tm_mday;
  bar.tm_mon = parts.tm_mon;
  bar.tm_year = parts.tm_year;
  bar.tm_wday = parts.tm_wday;
  bar.tm_yday = parts.tm_yday;
  bar.tm_isdst = parts.tm_isdst;
}

int64_t AlignTimeToPeriod(int64_t time, int32_t period_seconds) {
  // One rule for the chart and the bar builders, 64-bit past 2038.
  return formula_engine::AlignTimeToPeriod(time, period_seconds);
}

}  // namespace quorvel::strategy
