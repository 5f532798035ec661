/*
 * Rescales price bars for ex-rights events, folds daily bars into weeks, holds a per-symbol event
 * map and recognises A-share stock codes. Both bar passes work on UTC calendar days and expect
 * bars in ascending time, since they take the last match or last member as the latest. The
 * adjustment first turns events into dated price and volume factors, then applies them to the bars
 * in place, so a second run on the same bars would scale them again.
 */
#include "market/bar_transforms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

namespace quorvel::market {

namespace {

constexpr double kTolerance = 1e-12;
constexpr int64_t kDaySeconds = 86400;

bool BreakDownUtc(int64_t time, std::tm& out) {
  const std::time_t t = static_cast<std::time_t>(time);
  return gmtime_r(&t, &out) != nullptr;
}

struct AdjustFactor {
  int32_t date = 0;
  double price = 1.0;
  double volume = 1.0;
};

int64_t FloorDay(int64_t time) {
  int64_t rem = time % kDaySeconds;
  // The C++ remainder keeps the sign: without this step a time of -1 would give 0 instead of
  // -86400, the start of its day.
  if (rem < 0) rem += kDaySeconds;
  return time - rem;
}

}  // namespace

int32_t BarDate(int64_t time) {
  std::tm tm{};
  if (!BreakDownUtc(time, tm)) return 0;
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void ApplyForwardAdjustment(std::vector<KLineBar>& bars, const std::vector<XdxrEvent>& events) {
  if (bars.empty() || events.empty()) return;
  std::vector<const XdxrEvent*> used;
  for (const XdxrEvent& e : events) {
    if (e.category == 1 || e.category == 11 || e.category == 12) used.push_back(&e);
  }
  auto event_date = [](const XdxrEvent& e) { return e.year * 10000 + e.month * 100 + e.day; };
  std::stable_sort(used.begin(), used.end(),
                   [&](const XdxrEvent* a, const XdxrEvent* b) { return event_date(*a) < event_date(*b); });
  std::vector<int32_t> dates(bars.size());
  for (size_t bar_idx = 0; bar_idx < bars.size(); ++bar_idx) {
    dates[bar_idx] = bars[bar_idx].time > 0 ? BarDate(bars[bar_idx].time) : 0;
  }
  std::vector<AdjustFactor> factors;
  for (const XdxrEvent* e : used) {
    const int32_t date = event_date(*e);
    if (date <= 0) continue;
    AdjustFactor f{date, 1.0, 1.0};
    if (e->category == 1) {
      double prev_close = 0;
      for (size_t bar_idx = 0; bar_idx < bars.size(); ++bar_idx) {
        // The last bar strictly before the event day wins. Its close is still unadjusted, because
        // no bar is changed until all factors are built.
        if (bars[bar_idx].time > 0 && dates[bar_idx] > 0 && dates[bar_idx] < date &&
            bars[bar_idx].close > kTolerance)
          prev_close = bars[bar_idx].close;
      }
      if (prev_close <= kTolerance) continue;
      const double r = e->peigu / 10;
      const double g = 1 + e->songzhuangu / 10 + r;
      if (g <= kTolerance) continue;
      // The amounts are per ten shares, hence the divisions by 10. With a previous close of 21,
      // fenhong 10, songzhuangu 10 and no peigu, g is 2 and the reference is (21 - 1) / 2 = 10, so
      // earlier prices are multiplied by 10/21 and volumes by 2.
      const double reference = (e->peigujia * r + prev_close - e->fenhong / 10) / g;
      if (reference <= kTolerance) continue;
      f.price = reference / prev_close;
      f.volume = g;
    } else {
      if (e->suogu <= kTolerance) continue;
      // Here suogu is the price factor itself: 2 doubles earlier prices and halves earlier
      // volumes.
      f.price = e->suogu;
      f.volume = 1 / e->suogu;
    }
    if (f.price > kTolerance) factors.push_back(f);
  }
  if (factors.empty()) return;
  for (size_t bar_idx = 0; bar_idx < bars.size(); ++bar_idx) {
    KLineBar& bar = bars[bar_idx];
    const int32_t date = dates[bar_idx];
    if (bar.time <= 0 || date <= 0) continue;
    double price = 1.0;
    double volume = 1.0;
    for (const AdjustFactor& f : factors) {
      // Strictly later events only: a bar on the event day keeps its price, and a bar before
      // several events gets the product of their factors.
      if (f.date > date) {
        price *= f.price;
        volume *= f.volume;
      }
    }
    if (std::abs(price - 1.0) > kTolerance) {
      bar.open *= price;
      bar.close *= price;
      bar.high *= price;
      bar.low *= price;
    }
    if (std::abs(volume - 1.0) > kTolerance) {
      // Adding 0.5 before the truncating cast rounds to the nearest whole number: 101 at a factor
      // of 1.5 is 151.5 and becomes 152.
      bar.volume = static_cast<int64_t>(static_cast<double>(bar.volume) * volume + 0.5);
    }
  }
}

void AggregateWeeklyBars(const std::vector<KLineBar>& daily, std::vector<KLineBar>& weekly) {
  weekly.clear();
  std::map<int64_t, std::vector<size_t>> weeks;
  for (size_t bar_idx = 0; bar_idx < daily.size(); ++bar_idx) {
    const int64_t day_start = FloorDay(daily[bar_idx].time);
    std::tm tm{};
    if (!BreakDownUtc(day_start, tm)) continue;
    // The key is the week's Monday: tm_wday 1 steps back 0 days, and Sunday, 0, steps back 6. The
    // ordered map then yields the weeks in ascending time.
    weeks[day_start - ((tm.tm_wday + 6) % 7) * kDaySeconds].push_back(bar_idx);
  }
  weekly.reserve(weeks.size());
  for (const auto& [week_start, members] : weeks) {
    KLineBar out;
    out.time = week_start;
    if (!BreakDownUtc(week_start, out.tm)) out.tm = std::tm{};
    const KLineBar& first = daily[members.front()];
    out.open = first.open;
    out.close = daily[members.back()].close;
    out.high = first.high;
    out.low = first.low;
    for (size_t bar_idx : members) {
      const KLineBar& bar = daily[bar_idx];
      out.high = std::max(out.high, bar.high);
      out.low = std::min(out.low, bar.low);
      out.volume += bar.volume;
      out.tradeCount += bar.tradeCount;
      out.buyVolume += bar.buyVolume;
      out.sellVolume += bar.sellVolume;
    }
    weekly.push_back(std::move(out));
  }
}

// One map for the whole process, built on first use. The reference is writable and nothing here
// locks it.
std::map<std::string, std::vector<XdxrEvent>>& ExRightsStore() {
  static std::map<std::string, std::vector<XdxrEvent>> store;
  return store;
}

bool IsAShareStockSymbol(const std::string& symbol) {
  if (symbol.size() != 8) return false;
  for (size_t i = 2; i < 8; ++i) {
    // The cast matters because isdigit is undefined for negative char values, which bytes above
    // 127 can be.
    if (!std::isdigit(static_cast<unsigned char>(symbol[i]))) return false;
  }
  const std::string prefix = symbol.substr(0, 2);
  const std::string digits = symbol.substr(2);
  if (prefix == "sh") return digits[0] == '6';
  if (prefix == "sz")
    return (digits.rfind("00", 0) == 0 || digits.rfind("30", 0) == 0) && digits.rfind("399", 0) != 0;
  if (prefix == "bj") return digits[0] == '8' || digits[0] == '4';
  return false;
}

}  // namespace quorvel::market
