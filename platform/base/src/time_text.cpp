/*
 * Turns Unix seconds into text, calendar fields and trading days, and reads exchange date text
 * back into seconds. The timestamp formatters check the range, break the time down in UTC or in
 * exchange time, and then print the fields. Zero means "no time" in both directions: those
 * formatters print a placeholder for it without logging, and the parser returns it for text it
 * cannot accept.
 */
#include "zov/time_text.h"

#include <fmt/chrono.h>
#include <fmt/xchar.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <ctime>

#include "zov/diag_context.h"

namespace zov {
namespace {

bool InValidRange(int64_t ts) {
  // Tested unsigned so that 0 and every negative value fall outside.
  const auto value = static_cast<uint64_t>(ts);
  return value >= 1 && value <= static_cast<uint64_t>(kMaxValidTimestamp);
}

enum class Zone { Utc, Local };

bool Breakdown(int64_t ts, Zone zone, std::tm& out) {
  // The exchange's clock is a fixed shift of UTC: the machine's zone never enters.
  const std::time_t t = static_cast<std::time_t>(zone == Zone::Utc ? ts : ts + kExchangeUtcOffsetSeconds);
  // gmtime_r fills the caller's struct, so threads share no static result. It returns null when
  // the year does not fit in tm_year.
  return gmtime_r(&t, &out) != nullptr;
}

std::string FormatTime(int64_t ts, const char* format, Zone zone) {
  // Zero is an ordinary unset value and stays out of the log; a negative or too large one is
  // logged below with the current stage and strategy.
  if (ts == 0) return kNoTimeText;
  const bool utc = zone == Zone::Utc;
  if (!InValidRange(ts)) {
    if (utc) {
      spdlog::warn("[DIAG] invalid timestamp for gmtime: {} stage=\"{}\" strategy_id={}", ts, DiagStage(),
                   DiagStrategyId());
    } else {
      spdlog::warn("[DIAG] invalid timestamp for localtime: {} stage=\"{}\" strategy_id={}", ts, DiagStage(),
                   DiagStrategyId());
    }
    return kNoTimeText;
  }
  std::tm parts{};
  if (!Breakdown(ts, zone, parts)) {
    if (utc) {
      spdlog::warn("[DIAG] gmtime_s failed timestamp={} stage=\"{}\" strategy_id={}", ts, DiagStage(),
                   DiagStrategyId());
    } else {
      spdlog::warn("[DIAG] localtime_s failed timestamp={} stage=\"{}\" strategy_id={}", ts, DiagStage(),
                   DiagStrategyId());
    }
    return kNoTimeText;
  }
  char buffer[100];
  std::size_t length = format != nullptr ? std::strftime(buffer, sizeof(buffer), format, &parts) : 0;
  // strftime returns 0 when the result does not fit in the buffer, and the buffer's contents are
  // then unspecified, so they must not be read.
  if (length == 0) return kNoTimeText;
  return std::string(buffer, length);
}

std::wstring FormatLocalWide(int64_t ts, bool with_day) {
  static const std::wstring kNone = L"--";
  if (ts == 0) return kNone;
  if (!InValidRange(ts)) {
    if (with_day)
      spdlog::warn("[DIAG] invalid timestamp for yyyymmdd: {}", ts);
    else
      spdlog::warn("[DIAG] invalid timestamp for yyyymm: {}", ts);
    return kNone;
  }
  std::tm parts{};
  if (!Breakdown(ts, Zone::Local, parts)) return kNone;
  return with_day ? fmt::format(L"{:%Y-%m-%d}", parts) : fmt::format(L"{:%Y-%m}", parts);
}

}  // namespace

std::string FormatUtcTime(int64_t ts, const char* format) {
  return FormatTime(ts, format, Zone::Utc);
}

std::string FormatLocalTime(int64_t ts, const char* format) {
  return FormatTime(ts, format, Zone::Local);
}

int64_t ValidTimestampOrZero(int64_t ts) {
  return InValidRange(ts) ? ts : 0;
}

std::string FormatUtcClockTime(int64_t ts) {
  return FormatUtcTime(ts, "%H:%M:%S");
}

std::string FormatUtcDateTime(int64_t ts) {
  return FormatUtcTime(ts, "%Y-%m-%d %H:%M:%S");
}

std::string FormatLocalDateTime(int64_t ts) {
  return FormatLocalTime(ts, "%Y-%m-%d %H:%M:%S");
}

std::string FormatExchangeDateTime(int64_t ts) {
  return FormatLocalDateTime(ts);
}

bool ExchangeCalendar(int64_t ts, std::tm& out) {
  // The range is tested first, so `out` is left untouched for a timestamp outside it.
  return InValidRange(ts) && Breakdown(ts, Zone::Local, out);
}

int64_t ParseExchangeDateTime(const std::string& text) {
  std::tm parts{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const int read =
      std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  // Three fields are a date alone, which means midnight; six are a date with a full time. A time
  // cut short, such as "2024-01-05 09:30", reads five and is refused.
  if (read != 3 && read != 6) return 0;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60) {
    return 0;
  }
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm takes the fields as UTC though they are exchange wall time, so the offset comes off
  // afterwards, the reverse of the shift in Breakdown.
  const int64_t utc = static_cast<int64_t>(timegm(&parts));
  return ValidTimestampOrZero(utc - kExchangeUtcOffsetSeconds);
}

int ExchangeTradingDay(int64_t unix_seconds) {
  using namespace std::chrono;
  constexpr seconds kNextDayFrom = hours(17);
  const sys_seconds wall{seconds(ExchangeWallSeconds(unix_seconds))};
  sys_days day = floor<days>(wall);
  // From 17:00 wall time on, a moment belongs to the next day. This must come before the weekend
  // test: Friday 2024-01-05 at 18:00 becomes Saturday, then Monday, and returns 20240108. Only
  // weekends are skipped here.
  if (wall - day >= kNextDayFrom) day += days(1);
  const weekday on = weekday(day);
  if (on == Saturday) day += days(2);
  if (on == Sunday) day += days(1);
  const year_month_day ymd(day);
  return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(ymd.day()));
}

std::wstring FormatYearMonth(int64_t ts) {
  return FormatLocalWide(ts, false);
}

std::wstring FormatYearMonthDay(int64_t ts) {
  return FormatLocalWide(ts, true);
}

std::string FormatCalendar(const std::tm& parts, const char* format) {
  char buffer[100];
  // Here a null format or a result that does not fit gives an empty string, not the placeholder
  // text.
  const std::size_t length = format != nullptr ? std::strftime(buffer, sizeof(buffer), format, &parts) : 0;
  return std::string(buffer, length);
}

std::string FormatDayDigits(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  return fmt::format("{:04d}{:02d}{:02d}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

}  // namespace zov
