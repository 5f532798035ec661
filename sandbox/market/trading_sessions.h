#pragma once
// Trading sessions of one kind of instrument and the wall-clock spans they
// cover on a given trading day. A session that starts at 17:00 or later is a
// night session and runs on the evening of the previous weekday (the Friday
// evening for a Monday), as China futures trade; there is none when that
// weekday is a holiday. Days of the instrument's holiday calendar are closed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/market/holiday_calendar.h"
#include "zov/result.h"

namespace sandbox {

struct SessionSpan {
  int64_t start_s = 0;  // exchange wall clock counted as UTC, inclusive
  int64_t end_s = 0;    // exclusive
};

class TradingSessions {
 public:
  // `spans` like {"21:00-23:00", "09:00-10:15"}; an end before its start
  // crosses midnight. `weekends` true for markets that never close (crypto).
  static zov::Result<TradingSessions> Parse(const std::vector<std::string>& spans, bool weekends,
                                            int tick_interval_ms);

  void SetHolidays(std::shared_ptr<const HolidayCalendar> holidays) { holidays_ = std::move(holidays); }
  const HolidayCalendar* holidays() const { return holidays_.get(); }

  bool IsTradingDay(int yyyymmdd) const;
  // The day's spans in time order (night session first); empty on a day off.
  std::vector<SessionSpan> SpansOn(int yyyymmdd) const;
  int tick_interval_ms() const { return tick_interval_ms_; }
  bool has_night() const;

  // End of every trading minute in seconds of the day, session by session
  // (night first); the minute that ends at midnight is 0.
  std::vector<int32_t> MinuteEnds() const;

 private:
  struct Minutes {
    int start = 0;  // minutes from midnight
    int end = 0;    // may exceed 24h when the session crosses midnight
    bool night = false;
  };
  std::vector<Minutes> sessions_;
  bool weekends_ = false;
  int tick_interval_ms_ = 3000;
  std::shared_ptr<const HolidayCalendar> holidays_;
};

// Intraday bars cut along trading minutes, the way the terminal's bar
// builders cut them: a bar of N minutes is N consecutive trading minutes,
// counted across session breaks, and carries the wall-clock end of its last
// minute.
class SessionBars {
 public:
  SessionBars(const TradingSessions& sessions, int minutes_per_bar);

  // Wall-clock end of the bar that a time (wall-clock seconds) falls in; 0
  // when it lies outside every session.
  int64_t BarEnd(int64_t time_s) const;

 private:
  std::vector<int32_t> bar_end_of_minute_;  // by minute end / 60; -1 when no trading minute ends there
};

// Calendar helpers on "YYYYMMDD" integers, proleptic Gregorian, no time zone.
int64_t DaysFromCivil(int yyyymmdd);
int CivilFromDays(int64_t days);
int Weekday(int yyyymmdd);              // 0 = Sunday
int ParseYmd(const std::string& text);  // "YYYYMMDD" or "YYYY-MM-DD"; 0 when malformed

}  // namespace sandbox
