#include "strategy/history_preload_host.h"

#include "net/market_records.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"

namespace quorvel::strategy {

HistoryPreloadHost::HistoryPreloadHost(const StrategyContext& context, KLineCache& cache,
                                       std::string ticks_server_address)
    : context_(context), cache_(cache), ticks_server_address_(std::move(ticks_server_address)) {}

std::vector<std::string> HistoryPreloadHost::Universe() const {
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

void HistoryPreloadHost::PutBars(const std::string& symbol, const std::string& period,
                                 std::vector<stKLineData> bars) {
  cache_.PutBars(symbol, period, bars);
}

}  // namespace quorvel::strategy
