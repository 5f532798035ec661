#pragma once
// Turns ticks into bars of eleven periods per symbol, keeps the most recent
// finished bars (kDefaultMaxBars per symbol and period unless set), and answers
// bar and session queries. One cache per strategy core.
//
// The strategy thread feeds it; windows and agent tools read it from other
// threads, so every operation holds the cache's mutex. Bar callbacks run
// after the mutex is released, on the feeding thread, in closing order, so a
// callback may read the cache.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "strategy/kline_data_list.h"
#include "strategy/market_records.h"
#include "strategy/trading_times.h"

namespace datafeed {
class DepthMarketPush;
}

namespace quorvel::strategy {

inline constexpr int kPeriodCount = 11;
// The longest history the chart asks the quote feed for: finished bars kept per
// symbol and period before the oldest go.
inline constexpr size_t kDefaultMaxBars = 2000;

// Called once for every bar a tick finishes; the event lives for the call.
using BarCallback = std::function<void(const Py_stKLineData&)>;

class KLineCache {
 public:
  // `market_ids` tells which market the data centre lists a symbol under.
  explicit KLineCache(MarketIdLookup market_ids = ReferenceDataMarketIds());

  // Rebuilds the session table and the period list; builders stay.
  void Init();

  void OnLiveTick(const datafeed::DepthMarketPush& push, const BarCallback& on_bar);
  // The live path with the push's fields already read (benchmarks, tests).
  void OnLiveQuote(const std::string& symbol, double price, int64_t time_s, int64_t volume,
                   double open_interest, const BarCallback& on_bar);
  void OnReplayTick(const T_TickData& tick, const BarCallback& on_bar);
  // A symbol's builders, found once (a replay does it once per day) so that
  // its ticks skip the lookup by name. Valid for the cache's lifetime.
  class ReplaySymbol {
   public:
    ReplaySymbol() = default;

   private:
    friend class KLineCache;
    const void* builders_ = nullptr;
    const void* day_builder_ = nullptr;
  };
  ReplaySymbol InternReplaySymbol(const std::string& symbol);
  // OnReplayTick for a tick of the interned symbol (tick.symbol names it).
  void OnReplayTick(const ReplaySymbol& symbol, const T_TickData& tick, const BarCallback& on_bar);
  // GetCurrentBar of the interned symbol's day bar.
  void GetCurrentDayBar(const ReplaySymbol& symbol, stKLineData& out) const;
  // The replay's step under one lock: the tick takes the day so far (open,
  // high, low, turnover, average price; zeros before the day's first bar),
  // then goes into the builders.
  void OnReplayTickWithDay(const ReplaySymbol& symbol, T_TickData& tick, const BarCallback& on_bar) {
    std::unique_lock lock(mutex_);
    const auto* builders = static_cast<const SymbolBuilders*>(symbol.builders_);
    const auto* day = static_cast<const stKLineDataList*>(symbol.day_builder_);
    if (builders != nullptr) builders->lanes.WriteBack(day);
    stKLineData day_bar;
    if (day != nullptr && day->current().timestamp > 0) day_bar = day->current();
    tick.open = day_bar.open;
    tick.high = day_bar.high;
    tick.low = day_bar.low;
    tick.turnover = day_bar.turnover;
    tick.avg_price = day_bar.avg_price;
    ReplayTickLocked(*builders, tick, on_bar, lock);
  }

  // Appends bars with volume above 0; the next tick then counts no volume.
  void PutBars(const std::string& symbol, const std::string& period_name,
               const std::vector<stKLineData>& bars);
  // Finished bars plus the current one; `out` is untouched without a builder.
  void GetBars(const std::string& symbol, const std::string& period_name,
               std::vector<stKLineData>& out) const;
  // The last `count` bars of GetBars (fewer when there are fewer), copying only those.
  void GetLastBars(const std::string& symbol, const std::string& period_name, size_t count,
                   std::vector<stKLineData>& out) const;
  void GetCurrentBar(const std::string& symbol, const std::string& period_name, stKLineData& out) const;
  void GetSessionBarMap(const std::string& symbol, const std::string& period_name, int32_t& period_seconds,
                        SessionBarMap& out) const;
  // Finishes the symbol's bars under construction of every period shorter
  // than a day whose end is at or before `ends_by` (the end of a replayed
  // session) and returns their events, in period order, carrying `tick`;
  // the day bar stays open.
  std::vector<Py_stKLineData> FinishIntradayBars(const std::string& symbol, const T_TickData& tick,
                                                 int64_t ends_by);
  // Closes the symbol's day bar without announcing it (end of a replayed day).
  void CloseDayBar(const std::string& symbol);
  // 1: the feed repeats the day's ticks, close bars unannounced; 0: real time.
  void SetRepeatPush(const std::string& symbol, int32_t status);

  // Finished bars kept per symbol and period (0: all); applies to every builder.
  void SetMaxBars(size_t max_bars);
  const std::vector<std::string>& PeriodNames() const { return period_names_; }
  int32_t PeriodSeconds(const std::string& period_name) const;

 private:
  using BuilderPtr = std::shared_ptr<stKLineDataList>;
  // The listed periods' builders, owned and as plain pointers for the tick loop.
  struct SymbolBuilders {
    std::array<BuilderPtr, kPeriodCount> owned;
    std::array<stKLineDataList*, kPeriodCount> raw{};
    // The replay's tick step; holds some builders' bars while in use.
    mutable ReplayLanes lanes;
    mutable bool lanes_listed = false;  // in lanes_in_use_
  };

  void BuildPeriods();
  BuilderPtr MakeBuilderLocked(const std::string& symbol, const std::string& period_name,
                               int32_t period) const;
  SymbolBuilders& BuildersOfLocked(const std::string& symbol);
  // Hands every builder's state back from the replay's lanes, before a builder
  // is read or changed other than by a replay tick.
  void ReleaseLanesLocked() const;
  void ReplayTickLocked(const SymbolBuilders& builders, const T_TickData& tick, const BarCallback& on_bar,
                        std::unique_lock<std::mutex>& lock);
  BuilderPtr FindLocked(const std::string& symbol, const std::string& period_name) const;

  MarketIdLookup market_ids_;
  mutable std::mutex mutex_;
  TradingTimesTable sessions_;
  std::vector<std::string> period_names_;
  std::vector<int32_t> period_seconds_;
  std::map<std::string, int32_t> period_by_name_;
  std::map<std::string, BuilderPtr> builders_;                 // "{symbol}.{period}"
  std::unordered_map<std::string, SymbolBuilders> by_symbol_;  // the listed periods, for the tick fan-out
  mutable std::map<SessionBarMap, SessionBarIndexPtr> session_indexes_;  // shared by builders
  size_t max_bars_ = kDefaultMaxBars;
  mutable std::vector<const SymbolBuilders*> lanes_in_use_;
};

}  // namespace quorvel::strategy
