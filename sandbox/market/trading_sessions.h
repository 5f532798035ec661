#pragma once
// Trading sessions of one kind of instrument and the wall-clock spans they
// cover on a given trading day. A session that starts at 18:00 or later is a
// night session and runs on the evening of the previous business day (the
// Friday evening for a Monday), as China futures trade.

#include <cstdint>
#include <string>
#include <vector>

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

  bool IsTradingDay(int yyyymmdd) const;
  // The day's spans in time order (night session first); empty on a day off.
  std::vector<SessionSpan> SpansOn(int yyyymmdd) const;
  int tick_interval_ms() const { return tick_interval_ms_; }
  bool has_night() const;

 private:
  struct Minutes {
    int start = 0;  // minutes from midnight
    int end = 0;    // may exceed 24h when the session crosses midnight
    bool night = false;
  };
  std::vector<Minutes> sessions_;
  bool weekends_ = false;
  int tick_interval_ms_ = 3000;
};

// Calendar helpers on "YYYYMMDD" integers, proleptic Gregorian, no time zone.
int64_t DaysFromCivil(int yyyymmdd);
int CivilFromDays(int64_t days);
int Weekday(int yyyymmdd);  // 0 = Sunday
int ParseYmd(const std::string& text);  // "YYYYMMDD" or "YYYY-MM-DD"; 0 when malformed

}  // namespace sandbox
