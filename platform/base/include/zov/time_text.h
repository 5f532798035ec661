#pragma once
// Timestamps (epoch seconds) as texts, the one module every area uses.
// Anything that cannot be shown becomes "--"; a bad timestamp other than 0
// leaves a "[DIAG]" warning in the log with the diagnostic context.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "zov/exchange_clock.h"

namespace zov {

inline constexpr int64_t kMaxValidTimestamp = 32503680000;  // 3000-01-01 00:00:00 UTC
inline constexpr const char* kNoTimeText = "--";

// The terminal shows times on the exchange's clock (kExchangeUtcOffsetSeconds) whatever zone
// the machine runs in; "local" below means that clock.

// The exchange's wall-clock time of a Unix time, counted as if it were UTC (the strategy
// clock's and the bars' convention), whatever zone the machine runs in.
inline constexpr int64_t ExchangeWallSeconds(int64_t unix_seconds) {
  return unix_seconds + kExchangeUtcOffsetSeconds;
}

std::string FormatUtcTime(int64_t ts, const char* format);
std::string FormatLocalTime(int64_t ts, const char* format);
// The calendar fields of a time on the exchange's clock; false for 0 or an invalid time.
bool ExchangeCalendar(int64_t ts, std::tm& out);
// "%Y-%m-%d %H:%M:%S" (or "%Y-%m-%d") read on the exchange's clock; 0 when unreadable.
int64_t ParseExchangeDateTime(const std::string& text);
int64_t ValidTimestampOrZero(int64_t ts);
// The trading day (yyyymmdd) a Unix time falls in on the exchange's clock. From 17:00 it is
// the next one (the night sessions of China's and Hong Kong's futures open after that and
// trade for the next day), and a weekend's is the Monday's; holidays are not known here.
int ExchangeTradingDay(int64_t unix_seconds);

std::string FormatUtcClockTime(int64_t ts);   // %H:%M:%S
std::string FormatUtcDateTime(int64_t ts);    // %Y-%m-%d %H:%M:%S
std::string FormatLocalDateTime(int64_t ts);  // %Y-%m-%d %H:%M:%S
// %Y-%m-%d %H:%M:%S on the exchange's clock (the same text as FormatLocalDateTime).
std::string FormatExchangeDateTime(int64_t ts);
std::wstring FormatYearMonth(int64_t ts);     // exchange clock, 2024-03
std::wstring FormatYearMonthDay(int64_t ts);  // exchange clock, 2024-03-05

// Fields already broken down (a bar's calendar), in a strftime format; no
// range check and no "--": the fields are shown as they are.
std::string FormatCalendar(const std::tm& parts, const char* format);
// A calendar day as its eight digits, "20240305".
std::string FormatDayDigits(std::chrono::sys_days day);

// Any record whose `time` member (its leading field) is the epoch seconds,
// such as a strategy log entry.
template <typename Record>
std::string FormatRecordLocalDateTime(const Record& record) {
  return FormatLocalDateTime(static_cast<int64_t>(record.time));
}

}  // namespace zov
