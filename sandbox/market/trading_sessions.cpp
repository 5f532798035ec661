#include "sandbox/market/trading_sessions.h"

#include <algorithm>
#include <cstdio>

namespace sandbox {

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
      return zov::Result<TradingSessions>::Fail(-1, "bad trading session \"" + span + "\", expected HH:MM-HH:MM");
    }
    Minutes minutes{h1 * 60 + m1, h2 * 60 + m2, h1 >= 18};
    if (minutes.end <= minutes.start) minutes.end += 24 * 60;
    out.sessions_.push_back(minutes);
  }
  std::stable_sort(out.sessions_.begin(), out.sessions_.end(), [](const Minutes& a, const Minutes& b) {
    return (a.night ? a.start - 24 * 60 : a.start) < (b.night ? b.start - 24 * 60 : b.start);
  });
  return out;
}

bool TradingSessions::IsTradingDay(int yyyymmdd) const {
  if (weekends_) return true;
  int weekday = Weekday(yyyymmdd);
  return weekday != 0 && weekday != 6;
}

bool TradingSessions::has_night() const {
  return std::any_of(sessions_.begin(), sessions_.end(), [](const Minutes& m) { return m.night; });
}

std::vector<SessionSpan> TradingSessions::SpansOn(int yyyymmdd) const {
  std::vector<SessionSpan> spans;
  if (!IsTradingDay(yyyymmdd)) return spans;
  const int64_t day_s = DaysFromCivil(yyyymmdd) * 86400;
  // The night session runs on the previous business day's evening.
  int64_t night_day = DaysFromCivil(yyyymmdd) - 1;
  if (!weekends_) {
    while (!IsTradingDay(CivilFromDays(night_day))) --night_day;
  }
  for (const auto& session : sessions_) {
    int64_t base = session.night ? night_day * 86400 : day_s;
    spans.push_back({base + session.start * 60LL, base + session.end * 60LL});
  }
  return spans;
}

}  // namespace sandbox
