#include "sandbox/market/tick_generator.h"

#include <algorithm>
#include <cmath>

namespace sandbox {
namespace {

// Walks start from this day; earlier days get the base price.
constexpr int kEpochDay = 20150101;
// The walk kept per symbol: about 270 years of days, 8 bytes a day.
constexpr size_t kMaxWalkDays = 100000;

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// splitmix64: fully specified, so sequences match on every platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Sum of four 16-bit uniforms from one draw, scaled to unit variance:
  // close enough to normal, and one draw per step keeps days cheap.
  double Normal() {
    const uint64_t bits = Next();
    const double sum = static_cast<double>((bits & 0xFFFF) + ((bits >> 16) & 0xFFFF) +
                                           ((bits >> 32) & 0xFFFF) + (bits >> 48)) /
                       65536.0;
    return (sum - 2.0) * 1.7320508075688772;
  }

 private:
  uint64_t state_;
};

uint64_t Seed(const std::string& symbol, int yyyymmdd, uint64_t salt) {
  return Fnv1a(symbol) ^ (static_cast<uint64_t>(yyyymmdd) * 0x9E3779B97F4A7C15ULL) ^ salt;
}

// Prices are positive, so adding a half and truncating rounds; std::round is
// a library call and dominated the tick loop.
int64_t RoundPositive(double value) {
  return static_cast<int64_t>(value + 0.5);
}

// A whole number of price steps as a price with a clean decimal form (no 0.1 + 0.2 noise).
double StepsToPrice(int64_t steps, double tick) {
  return static_cast<double>(RoundPositive(static_cast<double>(steps) * tick * 1e6)) / 1e6;
}

double RoundToTick(double price, double tick) {
  if (tick <= 0) return price;
  return StepsToPrice(RoundPositive(price / tick), tick);
}

// Extends a bar with a later one of the same period.
void MergeBar(GenBar& into, const GenBar& later) {
  into.close = later.close;
  into.high = std::max(into.high, later.high);
  into.low = std::min(into.low, later.low);
  into.volume += later.volume;
}

// Appends the bars of `period_s` seconds cut from one day's ticks, each
// stamped with its start. Tick volumes are cumulative for the day, so each
// tick trades the difference; the day's first tick is the reference and
// trades nothing, as a bar builder that starts on it counts.
void AppendTickBars(const std::vector<GenTick>& ticks, int64_t period_s, std::vector<GenBar>& bars) {
  int32_t prev_volume = ticks.empty() ? 0 : ticks.front().volume;
  for (const auto& t : ticks) {
    const int64_t start = t.timestamp_ms / 1000 / period_s * period_s;
    const int64_t traded = t.volume - prev_volume;
    prev_volume = t.volume;
    const GenBar tick_bar{start, t.price, t.price, t.price, t.price, traded};
    if (bars.empty() || bars.back().timestamp_s != start) {
      bars.push_back(tick_bar);
    } else {
      MergeBar(bars.back(), tick_bar);
    }
  }
}

}  // namespace

double TickGenerator::DayClose(const std::string& symbol, const MarketProfile& profile, int yyyymmdd) const {
  if (yyyymmdd < kEpochDay) return RoundToTick(profile.base_price, profile.price_tick);
  const int64_t first = DaysFromCivil(kEpochDay);
  const auto wanted = static_cast<size_t>(DaysFromCivil(yyyymmdd) - first + 1);
  // Each day's level follows from the one before, so the walk from the epoch
  // is kept per symbol: a range of day bars would walk it again for each day.
  auto step = [&](int64_t day, double level) {
    const int ymd = CivilFromDays(day);
    if (!profile.sessions.IsTradingDay(ymd)) return level;
    Rng rng(Seed(symbol, ymd, 0xD1));
    // Pull back towards the base level so prices stay plausible for years.
    return level + (profile.daily_vol * rng.Normal() - 0.03 * level);
  };
  double log_level = 0.0;
  {
    std::lock_guard lock(cache_mu_);
    std::vector<double>& levels = close_levels_[symbol + "|" + std::to_string(profile.daily_vol)];
    log_level = levels.empty() ? 0.0 : levels.back();
    while (levels.size() < std::min(wanted, kMaxWalkDays)) {
      log_level = step(first + static_cast<int64_t>(levels.size()), log_level);
      levels.push_back(log_level);
    }
    if (wanted <= levels.size()) {
      log_level = levels[wanted - 1];
    } else {
      for (size_t index = levels.size(); index < wanted; ++index) log_level = step(first + index, log_level);
    }
  }
  return RoundToTick(profile.base_price * std::exp(log_level), profile.price_tick);
}

std::vector<GenTick> TickGenerator::DayTicks(const std::string& symbol, const MarketProfile& profile,
                                             int yyyymmdd) const {
  std::vector<GenTick> ticks;
  const auto spans = profile.sessions.SpansOn(yyyymmdd);
  if (spans.empty()) return ticks;
  const int64_t interval_ms = profile.sessions.tick_interval_ms();
  size_t count = 0;
  for (const auto& span : spans)
    count += static_cast<size_t>((span.end_s - span.start_s) * 1000 / interval_ms);
  if (count == 0) return ticks;

  int64_t prev_day = DaysFromCivil(yyyymmdd) - 1;
  while (!profile.sessions.IsTradingDay(CivilFromDays(prev_day))) --prev_day;
  const double open_level = DayClose(symbol, profile, CivilFromDays(prev_day));
  const double close_level = DayClose(symbol, profile, yyyymmdd);

  Rng rng(Seed(symbol, yyyymmdd, 0x71C4));
  Rng book(Seed(symbol, yyyymmdd, 0xB00C));  // volumes, sides and open interest: one draw per tick
  // Brownian bridge from the previous close to the day's close.
  const double step_sd = profile.daily_vol * 0.6 / std::sqrt(static_cast<double>(count));
  std::vector<double> walk(count);
  double sum = 0;
  for (size_t idx = 0; idx < count; ++idx) {
    sum += step_sd * rng.Normal();
    walk[idx] = sum;
  }
  const double drift = std::log(close_level / open_level);
  const double end_value = walk.back();

  ticks.reserve(count);
  const double tick = profile.price_tick > 0 ? profile.price_tick : 0.01;
  const double inv_tick = 1.0 / tick;
  const int lot = profile.lot > 0 ? profile.lot : 1;
  int64_t volume = 0;
  int64_t open_interest = profile.open_interest;
  size_t tick_idx = 0;
  for (const auto& span : spans) {
    for (int64_t t_ms = span.start_s * 1000; t_ms < span.end_s * 1000; t_ms += interval_ms) {
      const double frac = static_cast<double>(tick_idx + 1) / static_cast<double>(count);
      const double log_price = drift * frac + walk[tick_idx] - end_value * frac;
      GenTick out;
      out.timestamp_ms = t_ms;
      const int64_t steps = RoundPositive(open_level * std::exp(log_price) * inv_tick);
      out.price = StepsToPrice(steps, tick);
      const uint64_t bits = book.Next();
      volume += lot * static_cast<int64_t>(1 + (bits & 0xFF) % 20);
      out.volume = static_cast<int32_t>(std::min<int64_t>(volume, INT32_MAX));
      const bool at_bid = ((bits >> 8) & 1) != 0;
      const int64_t bid_steps = at_bid ? steps : steps - 1;
      out.bid_price = StepsToPrice(bid_steps, tick);
      out.ask_price = StepsToPrice(bid_steps + 1, tick);
      out.bid_volume = static_cast<int32_t>(lot * (1 + ((bits >> 16) & 0xFFFF) % 50));
      out.ask_volume = static_cast<int32_t>(lot * (1 + ((bits >> 32) & 0xFFFF) % 50));
      if (profile.open_interest > 0) {
        open_interest += static_cast<int64_t>((bits >> 48) % 21) - 10;
        out.position = static_cast<int32_t>(std::clamp<int64_t>(open_interest, 0, INT32_MAX));
      }
      ticks.push_back(out);
      ++tick_idx;
    }
  }
  // The last tick lands exactly on the day's close.
  ticks.back().price = close_level;
  return ticks;
}

std::vector<GenBar> TickGenerator::DayMinutes(const std::string& symbol, const MarketProfile& profile,
                                              int yyyymmdd) const {
  const std::string key = symbol + "|" + std::to_string(yyyymmdd);
  {
    std::lock_guard lock(cache_mu_);
    auto it = minute_cache_.find(key);
    if (it != minute_cache_.end()) return it->second;
  }
  std::vector<GenBar> bars;
  AppendTickBars(DayTicks(symbol, profile, yyyymmdd), 60, bars);
  std::lock_guard lock(cache_mu_);
  // About 25 KB a day for a futures contract; keep the cache near 100 MB.
  if (minute_cache_.size() >= 4000) minute_cache_.clear();
  minute_cache_[key] = bars;
  return bars;
}

GenBar TickGenerator::DayBar(const std::string& symbol, const MarketProfile& profile, int yyyymmdd) const {
  const std::string key = symbol + "|" + std::to_string(yyyymmdd);
  {
    std::lock_guard lock(cache_mu_);
    auto it = day_bar_cache_.find(key);
    if (it != day_bar_cache_.end()) return it->second;
  }
  GenBar bar;
  bar.timestamp_s = DaysFromCivil(yyyymmdd) * 86400;
  // Years of day bars pass through here: their minutes are made and
  // dropped, and the minute cache keeps the days charts ask minutes of.
  std::vector<GenBar> minutes;
  {
    std::lock_guard lock(cache_mu_);
    auto it = minute_cache_.find(key);
    if (it != minute_cache_.end()) minutes = it->second;
  }
  if (minutes.empty()) AppendTickBars(DayTicks(symbol, profile, yyyymmdd), 60, minutes);
  if (!minutes.empty()) {
    bar.open = minutes.front().open;
    bar.high = minutes.front().high;
    bar.low = minutes.front().low;
    for (const auto& m : minutes) MergeBar(bar, m);
  }
  std::lock_guard lock(cache_mu_);
  if (day_bar_cache_.size() > 200000) day_bar_cache_.clear();
  day_bar_cache_[key] = bar;
  return bar;
}

GenBar TickGenerator::DayBarUntil(const std::string& symbol, const MarketProfile& profile, int yyyymmdd,
                                  int64_t until_s) const {
  std::vector<GenTick> ticks = DayTicks(symbol, profile, yyyymmdd);
  std::erase_if(ticks, [until_s](const GenTick& tick) { return tick.timestamp_ms > until_s * 1000; });
  std::vector<GenBar> minutes;
  AppendTickBars(ticks, 60, minutes);
  GenBar bar;
  bar.timestamp_s = DaysFromCivil(yyyymmdd) * 86400;
  if (minutes.empty()) return bar;
  bar.open = minutes.front().open;
  bar.high = minutes.front().high;
  bar.low = minutes.front().low;
  for (const auto& m : minutes) MergeBar(bar, m);
  return bar;
}

std::vector<GenBar> TickGenerator::SecondBars(const std::string& symbol, const MarketProfile& profile,
                                              int first_day, int last_day, int period_s) const {
  std::vector<GenBar> bars;
  if (period_s <= 0) return bars;
  for (int64_t day = DaysFromCivil(first_day); day <= DaysFromCivil(last_day); ++day) {
    const int ymd = CivilFromDays(day);
    if (profile.sessions.IsTradingDay(ymd)) AppendTickBars(DayTicks(symbol, profile, ymd), period_s, bars);
  }
  for (auto& bar : bars) bar.timestamp_s += period_s;  // bars carry their end
  return bars;
}

std::vector<GenBar> TickGenerator::MinuteBars(const std::string& symbol, const MarketProfile& profile,
                                              int first_day, int last_day, int period_s) const {
  std::vector<GenBar> bars;
  if (period_s <= 0 || period_s % 60 != 0) return bars;
  const SessionBars cut(profile.sessions, period_s / 60);
  for (int64_t day = DaysFromCivil(first_day); day <= DaysFromCivil(last_day); ++day) {
    const int ymd = CivilFromDays(day);
    if (!profile.sessions.IsTradingDay(ymd)) continue;
    // Every time within one clock minute falls in the same bar.
    for (const auto& minute : DayMinutes(symbol, profile, ymd)) {
      const int64_t end = cut.BarEnd(minute.timestamp_s);
      if (end == 0) continue;
      if (bars.empty() || bars.back().timestamp_s != end) {
        GenBar bar = minute;
        bar.timestamp_s = end;
        bars.push_back(bar);
      } else {
        MergeBar(bars.back(), minute);
      }
    }
  }
  return bars;
}

std::vector<GenBar> TickGenerator::DailyBars(const std::string& symbol, const MarketProfile& profile,
                                             int first_day, int last_day, char group, int64_t until_s) const {
  // Day, week and month bars of one symbol asked at once are made one after
  // the other: the first makes each day's bar, the others find it made.
  std::mutex* symbol_mu = nullptr;
  {
    std::lock_guard lock(cache_mu_);
    symbol_mu = &daily_mu_[symbol];
  }
  std::lock_guard symbol_lock(*symbol_mu);
  std::vector<GenBar> bars;
  int64_t current_group = -1;
  for (int64_t day = DaysFromCivil(first_day); day <= DaysFromCivil(last_day); ++day) {
    const int ymd = CivilFromDays(day);
    if (!profile.sessions.IsTradingDay(ymd)) continue;
    if (day * 86400 > until_s) break;
    int64_t day_end = 0;
    for (const SessionSpan& span : profile.sessions.SpansOn(ymd)) day_end = std::max(day_end, span.end_s);
    // Today's later hours have not happened: their prices are no part of its bar yet.
    GenBar bar =
        day_end <= until_s ? DayBar(symbol, profile, ymd) : DayBarUntil(symbol, profile, ymd, until_s);
    if (bar.volume <= 0) continue;
    int64_t key = day;
    if (group == 'w') key = day - (Weekday(ymd) + 6) % 7;  // Monday of the week
    if (group == 'M') key = DaysFromCivil(ymd / 100 * 100 + 1);
    if (group == 'd' || key != current_group) {
      if (group != 'd') bar.timestamp_s = key * 86400;
      bars.push_back(bar);
      current_group = key;
    } else {
      MergeBar(bars.back(), bar);
    }
  }
  return bars;
}

}  // namespace sandbox
