/*
 * Computes a symbol's quote for the current moment by replaying the generated ticks of its trading
 * day up to now. Quote finds the day with DayAt, takes its ticks from the cache behind Day, and
 * lets a price pinned by SetPrice override the result. Times are shifted to exchange local time
 * before they are compared with sessions or ticks. One mutex guards the cache, the pinned prices
 * and the watchers.
 */
#include "sandbox/services/quote_feed/quote_board.h"

#include <algorithm>
#include <cmath>

#include "zov/time_text.h"

namespace sandbox {
namespace {
constexpr int64_t kChinaOffsetS = zov::kExchangeUtcOffsetSeconds;

double RoundToTick(double price, double tick) {
  if (tick <= 0) return price;
  // The inner rounding finds the nearest tick, the outer one trims binary noise to six decimals:
  // 9.504 with tick 0.01 becomes 950 ticks, then 9.5.
  return std::round(std::round(price / tick) * tick * 1e6) / 1e6;
}
}  // namespace

QuoteBoard::QuoteBoard(const DemoData* demo, const TickGenerator* generator, const zov::IClock* clock)
    : demo_(demo), generator_(generator), clock_(clock) {}

// Picks the trading day whose session started last, at or before now. The end of a session is not
// looked at, so after the close the day stays current until another session starts. Returns 0 when
// no session started in the days searched.
int QuoteBoard::DayAt(const MarketProfile& profile, int64_t now_s) const {
  // Rounds down for negative times too: -1 s gives day -1, where plain division would give 0.
  const int64_t today = (now_s >= 0 ? now_s : now_s - 86399) / 86400;
  int best_day = 0;
  int64_t best_start = INT64_MIN;
  // A night session opens the next trading day, up to a long weekend ahead.
  for (int64_t day = today - 10; day <= today + 4; ++day) {
    const int ymd = CivilFromDays(day);
    for (const auto& span : profile.sessions.SpansOn(ymd)) {
      if (span.start_s <= now_s && span.start_s > best_start) {
        best_start = span.start_s;
        best_day = ymd;
      }
    }
  }
  return best_day;
}

// Call with mu_ held: this fills the cache although it is const. One day is kept per symbol, so a
// new day overwrites the old, and the returned reference holds only until the cache next changes.
const QuoteBoard::DayCache& QuoteBoard::Day(const std::string& symbol, const MarketProfile& profile,
                                            int day) const {
  auto it = days_.find(symbol);
  if (it != days_.end() && it->second.day == day) return it->second;
  DayCache cache;
  cache.day = day;
  cache.ticks = generator_->DayTicks(symbol, profile, day);
  int64_t prev = DaysFromCivil(day) - 1;
  // Steps back over closed days to the last trading day; the guard ends the search after 30 steps
  // if the calendar has none.
  for (int guard = 0; guard < 30 && !profile.sessions.IsTradingDay(CivilFromDays(prev)); ++guard) --prev;
  cache.pre_close = generator_->DayClose(symbol, profile, CivilFromDays(prev));
  // A day of ticks is a few hundred kilobytes: a long subscription list must not hold them all.
  if (it == days_.end() && days_.size() >= kMaxCachedSymbols) days_.clear();
  return days_[symbol] = std::move(cache);
}

int QuoteBoard::ExchangeDate() const {
  const int64_t now_s = clock_->WallMs() / 1000 + kChinaOffsetS;
  // The calendar date at the exchange, which during a night session differs from the trading day
  // that DayAt gives.
  return CivilFromDays(now_s / 86400);
}

QuoteSnapshot QuoteBoard::Quote(const std::string& symbol) const {
  const MarketProfile profile = demo_->ProfileOf(symbol);
  const int64_t now_ms = clock_->WallMs() + kChinaOffsetS * 1000;
  QuoteSnapshot quote;
  quote.symbol = symbol;
  quote.price_tick = profile.price_tick > 0 ? profile.price_tick : 0.01;
  std::lock_guard lock(mu_);
  const int day = DayAt(profile, now_ms / 1000);
  if (day != 0) {
    const DayCache& cache = Day(symbol, profile, day);
    quote.trading_day = day;
    quote.pre_close = cache.pre_close;
    if (!cache.ticks.empty()) {
      // Finds the last tick not later than now: with ticks at 100, 200 and 300 and now at 200, the
      // search stops at 300 and idx is 1. Before the first tick idx is 0, so the opening tick
      // already shows.
      auto after = std::upper_bound(cache.ticks.begin(), cache.ticks.end(), now_ms,
                                    [](int64_t t, const GenTick& tick) { return t < tick.timestamp_ms; });
      const size_t idx =
          after == cache.ticks.begin() ? 0 : static_cast<size_t>(after - cache.ticks.begin()) - 1;
      const GenTick& t = cache.ticks[idx];
      quote.timestamp_ms = t.timestamp_ms;
      quote.last = t.price;
      quote.open = cache.ticks.front().price;
      quote.high = quote.low = quote.open;
      int32_t prev_volume = 0;
      for (size_t upto = 0; upto <= idx; ++upto) {
        const GenTick& seen = cache.ticks[upto];
        quote.high = std::max(quote.high, seen.price);
        quote.low = std::min(quote.low, seen.price);
        // Tick volume is cumulative, so the trade is the difference: volumes 100, 250, 250 give
        // trades of 100, 150 and 0.
        const int64_t traded = seen.volume - prev_volume;
        quote.turnover += seen.price * traded;
        // Half a tick of tolerance absorbs floating-point error: with ask 9.51 and tick 0.01,
        // prices from 9.505 up count as outer.
        if (traded > 0) {
          // A trade at the ask lifted it (outer); one at the bid hit it (inner).
          (seen.price >= seen.ask_price - quote.price_tick / 2 ? quote.outer_volume : quote.inner_volume) +=
              traded;
        }
        prev_volume = seen.volume;
      }
      quote.volume = t.volume;
      quote.open_interest = t.position;
      quote.bid = t.bid_price;
      quote.ask = t.ask_price;
      quote.bid_volume = t.bid_volume;
      quote.ask_volume = t.ask_volume;
    }
  }
  // Reached without a trading day, without ticks or with a last price not above 0; the profile's
  // base price then stands in.
  if (quote.last <= 0) {
    quote.last = quote.open = quote.high = quote.low = RoundToTick(profile.base_price, quote.price_tick);
    quote.bid = quote.last;
    quote.ask = RoundToTick(quote.last + quote.price_tick, quote.price_tick);
  }
  // A pin moves last, bid, ask and time, and widens the day's range when it lies outside; open,
  // volumes and turnover stay as replayed.
  if (auto pinned = pinned_.find(symbol); pinned != pinned_.end()) {
    quote.last = pinned->second;
    quote.bid = pinned->second;
    quote.ask = RoundToTick(pinned->second + quote.price_tick, quote.price_tick);
    quote.high = std::max(quote.high, pinned->second);
    quote.low = quote.low > 0 ? std::min(quote.low, pinned->second) : pinned->second;
    quote.timestamp_ms = now_ms;
  }
  return quote;
}

void QuoteBoard::SetPrice(const std::string& symbol, double price) {
  // Watchers are copied and called after the lock is released, so a watcher may call Quote or
  // Unwatch without deadlock.
  std::vector<Watcher> watchers;
  {
    std::lock_guard lock(mu_);
    pinned_[symbol] = price;
    for (const auto& [token, watcher] : watchers_) watchers.push_back(watcher);
  }
  for (auto& watcher : watchers) watcher(symbol);
}

// Watchers are not told; the next Quote simply returns to the replayed ticks.
void QuoteBoard::ClearPrice(const std::string& symbol) {
  std::lock_guard lock(mu_);
  pinned_.erase(symbol);
}

int64_t QuoteBoard::Watch(Watcher watcher) {
  std::lock_guard lock(mu_);
  const int64_t token = next_token_++;
  watchers_[token] = std::move(watcher);
  return token;
}

void QuoteBoard::Unwatch(int64_t token) {
  std::lock_guard lock(mu_);
  watchers_.erase(token);
}

}  // namespace sandbox
