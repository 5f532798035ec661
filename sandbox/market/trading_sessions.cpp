/*
 * Turns trading hours written as clock times into dated spans and into the bar a moment belongs
 * to. Parse checks the texts and puts the sessions in trading order, night first; SpansOn places
 * them on a given day, while MinuteEnds flattens them into a list without dates. SessionBars cuts
 * that list into bars once, in its constructor, so BarEnd is a table lookup that knows nothing of
 * holidays.
 */
#include "sandbox/market/trading_sessions.h"

#include <algorithm>
#include <cstdio>

namespace sandbox {

// Years are counted from March, so a leap day falls at the year's end and month lengths follow one
// formula. 19700101 becomes year 1969, day 306, which is 719468 days into the count and gives 0.
int64_t DaysFromCivil(int yyyymmdd) {
  int y = yyyymmdd / 10000;
  unsigned m = static_cast<unsigned>(yyyymmdd / 100 % 100);
  unsigned d = static_cast<unsigned>(yyyymmdd % 100);
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
}

int CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return static_cast<int>((y + (m <= 2)) * 10000 + m * 100 + d);
}

int Weekday(int yyyymmdd) {
  // 1970-01-01 was a Thursday.
  int64_t days = DaysFromCivil(yyyymmdd);
  // The remainder of a negative count is negative, hence the added 7: day -1 gives -1 + 7 + 4 =
  // 10, so 3, a Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

int ParseYmd(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c != '-' && c != '/') {
      return 0;
    }
  }
  if (digits.size() != 8) return 0;
  int value = std::stoi(digits);
  int month = value / 100 % 100;
  int day = value % 100;
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return value;
}

zov::Result<TradingSessions> TradingSessions::Parse(const std::vector<std::string>& spans, bool weekends,
                                                    int tick_interval_ms) {
  TradingSessions out;
  out.weekends_ = weekends;
  out.tick_interval_ms_ = tick_interval_ms > 0 ? tick_interval_ms : 3000;
  for (const auto& span : spans) {
    int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
    if (std::sscanf(span.c_str(), "%d:%d-%d:%d", &h1, &m1, &h2, &m2) != 4 || h1 < 0 || h1 > 23 || h2 < 0 ||
        h2 > 24 || m1 < 0 || m1 > 59 || m2 < 0 || m2 > 59) {
      return zov::Result<TradingSessions>::Fail(-1,
                                                "bad trading session \"" + span + "\", expected HH:MM-HH:MM");
    }
    Minutes minutes{h1 * 60 + m1, h2 * 60 + m2, h1 >= 17};
    // An end equal to the start also moves to the next day: 21:00-02:30 is stored as 1260 to 1590,
    // and 00:00-00:00 covers a whole day.
    if (minutes.end <= minutes.start) minutes.end += 24 * 60;
    out.sessions_.push_back(minutes);
  }
  // Night starts are compared as the evening before: 21:00 counts as -180 and precedes 09:00 at
  // 540. SpansOn and the bar cutting rely on this order.
  std::stable_sort(out.sessions_.begin(), out.sessions_.end(), [](const Minutes& a, const Minutes& b) {
    return (a.night ? a.start - 24 * 60 : a.start) < (b.night ? b.start - 24 * 60 : b.start);
  });
  return out;
}

bool TradingSessions::IsTradingDay(int yyyymmdd) const {
  if (weekends_) return true;
  int weekday = Weekday(yyyymmdd);
  if (weekday == 0 || weekday == 6) return false;
  return holidays_ == nullptr || !holidays_->IsHoliday(yyyymmdd);
}

bool TradingSessions::has_night() const {
  return std::any_of(sessions_.begin(), sessions_.end(), [](const Minutes& m) { return m.night; });
}

std::vector<SessionSpan> TradingSessions::SpansOn(int yyyymmdd) const {
  std::vector<SessionSpan> spans;
  if (!IsTradingDay(yyyymmdd)) return spans;
  const int64_t day_s = DaysFromCivil(yyyymmdd) * 86400;
  // The night session runs on the previous weekday's evening; the exchanges
  // hold none on the eve of a closure.
  int64_t night_day = DaysFromCivil(yyyymmdd) - 1;
  bool night_open = true;
  if (!weekends_) {
    while (Weekday(CivilFromDays(night_day)) == 0 || Weekday(CivilFromDays(night_day)) == 6) --night_day;
    // night_day is a weekday by now, so this tests only the holiday calendar.
    night_open = IsTradingDay(CivilFromDays(night_day));
  }
  for (const auto& session : sessions_) {
    if (session.night && !night_open) continue;
    int64_t base = session.night ? night_day * 86400 : day_s;
    // An end past 1440 minutes runs into the date after the base: Monday's 21:00-02:30 session
    // starts on Friday and ends on Saturday.
    spans.push_back({base + session.start * 60LL, base + session.end * 60LL});
  }
  return spans;
}

std::vector<int32_t> TradingSessions::MinuteEnds() const {
  std::vector<int32_t> ends;
  for (const auto& session : sessions_) {
    for (int minute = session.start; minute < session.end; ++minute)
      ends.push_back((minute + 1) % (24 * 60) * 60);
  }
  return ends;
}

namespace {
constexpr int32_t kDaySeconds = 86400;
constexpr int32_t kNextDayGap = 21600;  // a bar end this far before the time lies in the next day
}  // namespace

SessionBars::SessionBars(const TradingSessions& sessions, int minutes_per_bar)
    : bar_end_of_minute_(kDaySeconds / 60, -1) {
  const auto ends = sessions.MinuteEnds();
  const size_t per_bar = static_cast<size_t>(std::max(1, minutes_per_bar));
  int32_t bar_end = 0;
  for (size_t idx = 0; idx < ends.size(); ++idx) {
    // The last bar may be short, hence the clamp. With 09:00-10:15 and 10:30-11:30, the third
    // 30-minute bar takes 15 minutes from each session and ends at 10:45.
    if (idx % per_bar == 0) bar_end = ends[std::min(idx + per_bar - 1, ends.size() - 1)];
    bar_end_of_minute_[static_cast<size_t>(ends[idx] / 60)] = bar_end;
  }
}

int64_t SessionBars::BarEnd(int64_t time_s) const {
  const int64_t day_start = time_s - ((time_s % kDaySeconds) + kDaySeconds) % kDaySeconds;
  const auto second = static_cast<int32_t>(time_s - day_start);
  // The lookups below try the end of the running minute first. The minute's own start catches the
  // close, as at 10:15:00 after a 09:00-10:15 session, and 08:59:30 reaches 09:01 through +120.
  const int32_t minute = second - second % 60;
  // A time just before a minute or a session opens belongs to the next trading minute.
  for (const int32_t key : {minute + 60, minute, minute + 120, minute + 360}) {
    const int32_t bar_end = bar_end_of_minute_[static_cast<size_t>(key % kDaySeconds / 60)];
    if (bar_end < 0) continue;
    // At 23:50 a bar ending at midnight has bar_end 0, which is 85800 seconds back and so means
    // the next day; just after a session's close the end is under a minute back and stays on the
    // same day.
    if (bar_end < second && second - bar_end >= kNextDayGap) return day_start + kDaySeconds + bar_end;
    return day_start + bar_end;
  }
  return 0;
}

}  // namespace sandbox
