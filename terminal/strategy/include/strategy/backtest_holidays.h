#pragma once
// The exchanges' holidays a local backtest skips, as "YYYYMMDD". The table
// covers 2023 to 2026; other years have weekends only.

#include <set>
#include <string>

namespace quorvel::strategy {

inline constexpr int kHolidayTableFirstYear = 2023;
inline constexpr int kHolidayTableLastYear = 2026;

const std::set<std::string>& BacktestHolidays();

}  // namespace quorvel::strategy
