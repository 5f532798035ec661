/*
 * Answers a history preload's questions about symbols, periods, dates and stopping from the
 * strategy context's current state, and stores the bars it delivers in the cache.
 */
#include "strategy/history_preload_host.h"

#include <algorithm>

#include "net/market_records.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"

namespace quorvel::strategy {

HistoryPreloadHost::HistoryPreloadHost(const StrategyContext& context, KLineCache& cache,
                                       std::string ticks_server_address)
    : context_(context), cache_(cache), ticks_server_address_(std::move(ticks_server_address)) {}

HistoryPreloadHost::HistoryPreloadHost(const StrategyContext& context, KLineCache& cache,
                                       std::string ticks_server_address, std::vector<std::string> periods,
                                       bool before_built)
    : context_(context),
      cache_(cache),
      ticks_server_address_(std::move(ticks_server_address)),
      periods_(std::move(periods)),
      before_built_(before_built) {}

// An empty period list means no restriction, so a host built without periods accepts each one
// asked for.
bool HistoryPreloadHost::WantsPeriod(std::string_view ktype) const {
  return periods_.empty() || std::find(periods_.begin(), periods_.end(), ktype) != periods_.end();
}

// A list set on the host takes the place of the context's, even when it is empty; the flag
// decides, not the contents.
std::vector<std::string> HistoryPreloadHost::Universe() const {
  if (universe_set_) return universe_;
  return context_.Universe();
}

int HistoryPreloadHost::RunType() const {
  return context_.RunParams().run_mode;
}

std::string HistoryPreloadHost::BacktestStartDay() const {
  return context_.RunParams().start_date;
}

int HistoryPreloadHost::LookbackDays() const {
  return context_.RunParams().EffectiveHistoryDays();
}

std::tm HistoryPreloadHost::CurrentLocalTime() const {
  return context_.CalendarTime();
}

bool HistoryPreloadHost::StopRequested() const {
  return context_.AbortRequested();
}

// PutHistoryBars places the bars in front of those the cache has built already, while PutBars
// appends them at the end. Choosing the wrong one would leave the series out of time order.
void HistoryPreloadHost::PutBars(const std::string& symbol, const std::string& period,
                                 std::vector<stKLineData> bars) {
  if (before_built_)
    cache_.PutHistoryBars(symbol, period, bars);
  else
    cache_.PutBars(symbol, period, bars);
}

}  // namespace quorvel::strategy
