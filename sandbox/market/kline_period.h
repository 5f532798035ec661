#pragma once
// A bar period as clients name it: "1m", "5m", "15m", "30m", "60m", "120m"
// (any whole number of minutes up to a day), "1h"/"2h", "1d", "1w", "1M".

#include <limits>
#include <string>
#include <vector>

#include "sandbox/market/tick_generator.h"
#include "zov/result.h"

namespace sandbox {

class KLinePeriod {
 public:
  static zov::Result<KLinePeriod> Parse(const std::string& text);

  // Day bars and longer end at `until_s` (exchange wall seconds); callers
  // drop intraday bars that end after it.
  std::vector<GenBar> Bars(const TickGenerator& generator, const std::string& symbol,
                           const MarketProfile& profile, int first_day, int last_day,
                           int64_t until_s = std::numeric_limits<int64_t>::max()) const;
  bool intraday() const { return seconds_ > 0; }

 private:
  int seconds_ = 0;  // intraday period; 0 for day, week and month
  char group_ = 'd';
};

}  // namespace sandbox
