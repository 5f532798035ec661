#pragma once
// The exchanges' holidays a local backtest skips, as "YYYYMMDD". The tables
// cover 2023 to 2026; other years have weekends only.

#include <chrono>
#include <set>
#include <string>

#include "strategy/trading_times.h"

namespace quorvel::strategy {

inline constexpr int kHolidayTableFirstYear = 2023;
inline constexpr int kHolidayTableLastYear = 2026;

// The mainland exchanges' weekday holidays.
const std::set<std::string>& BacktestHolidays();
// Hong Kong's.
const std::set<std::string>& HongKongHolidays();

// Whether a market of `calendar` opens on `day`.
bool MarketOpensOn(MarketCalendar calendar, std::chrono::sys_days day);

}  // namespace quorvel::strategy
