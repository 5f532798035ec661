#include "strategy/live_run.h"

#include <algorithm>

#include "strategy/live_day_close.h"
#include "strategy/strategy_context.h"

namespace quorvel::strategy {

namespace {

constexpr auto kQuoteWait = std::chrono::milliseconds(200);

// The quotes' time, carried on by the steady clock since the last one that
// moved it. A feed repeating its last quote after the close (old stamp, more
// often than once a second) must not hold the clock back at that stamp.
class QuoteClock {
 public:
  explicit QuoteClock(const zov::IClock& clock) : clock_(clock) {}
  void Saw(int64_t quote_ms) {
    if (!Known() || quote_ms > NowMs()) {
      quote_ms_ = quote_ms;
      steady_ms_ = clock_.SteadyMs();
    }
  }
  bool Known() const { return quote_ms_ > 0; }
  int64_t Now() const { return Known() ? NowMs() / 1000 : 0; }

 private:
  int64_t NowMs() const { return quote_ms_ + (clock_.SteadyMs() - steady_ms_); }

  const zov::IClock& clock_;
  int64_t quote_ms_ = 0;
  int64_t steady_ms_ = 0;
};

}  // namespace

void RunLiveLoop(KLineCache& cache, IScriptHost& host, ILiveQuoteSource& quotes, const zov::IClock& clock,
                 const std::function<bool()>& stop) {
  auto& context = StrategyContext::Instance();
  const BarCallback on_bar =
      host.WantsBars() ? BarCallback([&host](const Py_stKLineData& bar) { host.CallBarHandlers(bar); })
                       : BarCallback();
  const bool wants_ticks = host.WantsTicks();
  LiveDayClose day_close(cache);
  QuoteClock now(clock);
  // The clock moves on between quotes too, so a close's callbacks see its time.
  const auto advance = [&](int64_t to_s) {
    context.FollowReplayTick(to_s * 1000);
    if (day_close.Advance(to_s, on_bar)) host.CallAfterTrading();
  };
  while (!context.AbortRequested() && !stop()) {
    LiveQuote quote;
    const bool got = quotes.Next(quote, kQuoteWait);
    if (!got) {
      if (now.Known()) advance(now.Now());
      continue;
    }
    const int64_t second = quote.tick.timestamp / 1000;
    // Sessions that ended before this quote close first.
    if (now.Known()) advance(std::max(now.Now(), second));
    now.Saw(quote.tick.timestamp);
    if (context.AbortRequested()) break;
    context.FollowReplayTick(quote.tick.timestamp);
    if (day_close.TakesQuote(quote.tick))
      cache.OnLiveQuote(quote.tick.symbol, quote.price, second, quote.volume, quote.open_interest, on_bar);
    if (wants_ticks) host.CallHandleTick(quote.tick);
  }
}

}  // namespace quorvel::strategy
