#pragma once
// The loop of a live or paper run: each quote into the K-line cache and the
// script (handle_tick, the bar handlers of the bars it finishes), and the
// trading day's end at each symbol's own session end (LiveDayClose):
// handle_1d with the finished day bar, then after_trading once.

#include <chrono>
#include <functional>

#include "strategy/feed_backlog.h"
#include "strategy/kline_cache.h"
#include "strategy/script_host.h"
#include "zov/clock.h"

namespace quorvel::strategy {

// Where the loop's quotes come from.
class ILiveQuoteSource {
 public:
  virtual ~ILiveQuoteSource() = default;
  // The next quote, waiting at most `wait`; false when none came.
  virtual bool Next(LiveQuote& out, std::chrono::milliseconds wait) = 0;
};

// Until `stop` says so or the context's abort is asked. The run's clock is
// the quotes' own (their exchange time), carried on by `clock`'s steady time
// while none comes, so a session ends on time after its last quote. A
// raising callback ends the loop with its ScriptCallError.
void RunLiveLoop(KLineCache& cache, IScriptHost& host, ILiveQuoteSource& quotes, const zov::IClock& clock,
                 const std::function<bool()>& stop);

}  // namespace quorvel::strategy
