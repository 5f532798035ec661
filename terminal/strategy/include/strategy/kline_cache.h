#pragma once
// Turns ticks into bars of eleven periods per symbol, keeps the most recent
// finished bars (DefaultMaxBars of the period unless set) within a total budget
// of memory, and answers bar and session queries. One cache per strategy core.
//
// Over the budget, whole symbols lose their finished bars: first those no one
// holds in use (SetSymbolInUse), least recently read first, then the others in
// the same order, until the cache takes at most seven eighths of the budget. The
// bars under construction stay, so the next ticks go on building.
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
#include <span>
#include <string>
#include <thread>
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
// The longest history the chart asks the quote feed for (its day bars).
inline constexpr size_t kDefaultMaxBars = 2000;
// Finished bars kept per symbol for a period of `period_seconds` unless set:
// seconds bars for the last hours, minute bars for the last five A-share
// sessions (5 x 240), longer periods a thousand bars, day bars what the chart asks.
size_t DefaultMaxBars(int32_t period_seconds);
// Memory one cache may take unless set (finished bars and bookkeeping).
inline constexpr size_t kDefaultBudgetBytes = size_t{256} << 20;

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
  // History that comes before the bars the cache built: put at the front,
  // bars with volume above 0, the count of the next tick left as it is.
  void PutHistoryBars(const std::string& symbol, const std::string& period_name,
                      const std::vector<stKLineData>& bars);
  // History of `periods` for `symbols` is fetched on its first read on this
  // thread: GetBars, GetLastBars and ReadLastBars then call loader({period},
  // symbols) once, outside the lock, before they read, for every symbol still
  // waiting for that period (it puts the bars with PutHistoryBars). Reads on
  // other threads see what is there. An empty list clears it.
  using HistoryLoader =
      std::function<void(const std::vector<std::string>& periods, const std::vector<std::string>& symbols)>;
  void SetHistoryLoader(const std::vector<std::string>& periods, const std::vector<std::string>& symbols,
                        HistoryLoader loader);
  // Fetches, in one call, the history still waiting of `periods` for `symbol` alone.
  void LoadHistoryOf(const std::string& symbol, const std::vector<std::string>& periods) const;
  // Finished bars plus the current one; `out` is untouched without a builder.
  void GetBars(const std::string& symbol, const std::string& period_name,
               std::vector<stKLineData>& out) const;
  // The last `count` bars of GetBars (fewer when there are fewer), copying only those.
  void GetLastBars(const std::string& symbol, const std::string& period_name, size_t count,
                   std::vector<stKLineData>& out) const;
  // The same bars read in place, under the cache's lock: the finished ones,
  // then the current one (null when it has not begun). `read` must not call
  // back into the cache nor keep the span. Returns false without a builder.
  using LastBarsReader = void (*)(void* state, std::span<const stKLineData> finished,
                                  const stKLineData* current);
  bool ReadLastBars(const std::string& symbol, const std::string& period_name, size_t count,
                    LastBarsReader read, void* state) const;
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

  // Finished bars kept per symbol and period (0: all); applies to every builder
  // and replaces the per-period defaults.
  void SetMaxBars(size_t max_bars);
  // Memory the finished bars may take (0: no bound); trims at once when over.
  void SetBudgetBytes(size_t budget_bytes);
  size_t BudgetBytes() const;
  // Bytes the cache holds now: the finished bars' storage and the cache's own
  // record of each builder and symbol, which stays when bars are evicted.
  size_t HeldBytes() const;
  // A chart showing the symbol or a running strategy using it: counted, so
  // each true is matched by one false. Such symbols lose their bars last.
  void SetSymbolInUse(const std::string& symbol, bool in_use);
  // The whole set one holder ("charts", "universe") uses, replacing its last
  // one: symbols it dropped are released, new ones held, each once.
  void SetSymbolsInUse(const std::string& holder, std::vector<std::string> symbols);
  bool SymbolInUse(const std::string& symbol) const;
  const std::vector<std::string>& PeriodNames() const { return period_names_; }
  // Where the symbol's night session starts (seconds of the day; 0: none):
  // from there its day bar belongs to the next trading day.
  int32_t NightSessionStart(const std::string& symbol) const;
  // The symbol's sessions and calendar from the cache's table, without a log line.
  ContractSessions SessionsOf(const std::string& symbol) const;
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
  int32_t NightSessionStartLocked(const std::string& symbol) const;
  BuilderPtr MakeBuilderLocked(const std::string& symbol, const std::string& period_name,
                               int32_t period) const;
  SymbolBuilders& BuildersOfLocked(const std::string& symbol);
  // Hands every builder's state back from the replay's lanes, before a builder
  // is read or changed other than by a replay tick.
  void ReleaseLanesLocked() const;
  void ReplayTickLocked(const SymbolBuilders& builders, const T_TickData& tick, const BarCallback& on_bar,
                        std::unique_lock<std::mutex>& lock);
  BuilderPtr FindLocked(const std::string& symbol, const std::string& period_name) const;
  size_t MaxBarsLocked(int32_t period) const;
  // A read of the symbol's bars: it becomes the most recently used.
  void TouchLocked(const std::string& symbol) const;
  // Frees whole symbols' finished bars until they fit the budget with room to grow.
  void TrimToBudgetLocked();
  // A thirty-second of the budget stays free for the heap's holes: evicted
  // vectors leave gaps the allocator keeps, and the process should still fit.
  bool OverBudgetLocked() const {
    return budget_bytes_ > 0 && held_bytes_ > budget_bytes_ - budget_bytes_ / 32;
  }

  MarketIdLookup market_ids_;
  mutable std::mutex mutex_;
  TradingTimesTable sessions_;
  std::vector<std::string> period_names_;
  std::vector<int32_t> period_seconds_;
  std::map<std::string, int32_t> period_by_name_;
  std::map<std::string, BuilderPtr> builders_;                 // "{symbol}.{period}"
  std::unordered_map<std::string, SymbolBuilders> by_symbol_;  // the listed periods, for the tick fan-out
  mutable std::map<SessionBarMap, SessionBarIndexPtr> session_indexes_;  // shared by builders
  size_t max_bars_ = 0;
  bool max_bars_set_ = false;  // SetMaxBars replaced the per-period defaults
  size_t budget_bytes_ = kDefaultBudgetBytes;
  mutable size_t held_bytes_ = 0;  // builders made in const lookups count here too
  struct SymbolUse {
    int holders = 0;                 // SetSymbolInUse count
    mutable uint64_t last_read = 0;  // use_clock_ at the last read
  };
  void SetSymbolInUseLocked(const std::string& symbol, bool in_use);
  mutable std::unordered_map<std::string, SymbolUse> use_;
  std::map<std::string, std::vector<std::string>> held_sets_;  // SetSymbolsInUse, sorted
  mutable uint64_t use_clock_ = 0;
  mutable std::vector<const SymbolBuilders*> lanes_in_use_;
  // SetHistoryLoader's; read and cleared by the loading thread only.
  void LoadPendingHistory(const std::string& symbol, const std::string& period_name) const;
  mutable std::map<std::string, std::vector<std::string>> pending_history_;  // period -> symbols
  HistoryLoader history_loader_;
  std::thread::id history_thread_;
};

}  // namespace quorvel::strategy
