/*
 * Turns a period name into either a length in seconds or a day, week or month group, and uses that
 * choice to pick the generator call that makes the bars.
 */
#include "sandbox/market/kline_period.h"

#include <cctype>

namespace sandbox {

zov::Result<KLinePeriod> KLinePeriod::Parse(const std::string& text) {
  auto fail = [&] {
    return zov::Result<KLinePeriod>::Fail(-1,
                                          "unknown bar period \"" + text + "\"; use Nm, Nh, 1d, 1w or 1M");
  };
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Exactly one unit letter must follow one to four digits. The cap keeps the arithmetic within
  // int: 9999h is 35,996,400 seconds.
  if (digits == 0 || digits > 4 || digits + 1 != text.size()) return fail();
  const int count = std::stoi(text.substr(0, digits));
  KLinePeriod period;
  switch (text.back()) {
    case 'm':
      period.seconds_ = count * 60;
      break;
    case 'h':
      period.seconds_ = count * 3600;
      break;
    case 'd':
    case 'D':
      if (count != 1) return fail();
      period.group_ = 'd';
      return period;
    case 'w':
    case 'W':
      if (count != 1) return fail();
      period.group_ = 'w';
      return period;
    case 'M':
      if (count != 1) return fail();
      period.group_ = 'M';
      return period;
    default:
      return fail();
  }
  // Periods must divide a day evenly: 90m (5400 s) fits 16 times, 7m is refused, and so is 0m. 24h
  // passes and stays intraday, unlike 1d.
  if (period.seconds_ <= 0 || period.seconds_ > 86400 || 86400 % period.seconds_ != 0) return fail();
  return period;
}

std::vector<GenBar> KLinePeriod::Bars(const TickGenerator& generator, const std::string& symbol,
                                      const MarketProfile& profile, int first_day, int last_day,
                                      int64_t until_s) const {
  if (first_day > last_day) return {};
  if (seconds_ > 0) return generator.MinuteBars(symbol, profile, first_day, last_day, seconds_);
  return generator.DailyBars(symbol, profile, first_day, last_day, group_, until_s);
}

}  // namespace sandbox
