#include "strategy/chart_bar_record.h"

#include <ctime>

#include "formula/bar_time.h"

namespace quorvel::strategy {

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
