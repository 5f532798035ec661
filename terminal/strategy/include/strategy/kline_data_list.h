#pragma once
// The bar builder of one symbol and period: the bar under construction, the
// finished bars and the map of trading minutes to bar ends.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strategy/market_records.h"
#include "strategy/trading_times.h"

namespace quorvel::strategy {

// The per-minute bar ends of one session map, built once and shared by every
// builder whose symbol trades on those sessions (thousands of them in a live cache).
struct SessionBarIndex {
  SessionBarMap map;
  std::vector<int32_t> minute_end;  // bar end (seconds of the day) by minute end / 60, -1 where none
  bool whole_minutes = true;  // every bar end is a whole minute: a tick's bar end depends on its minute only
};
using SessionBarIndexPtr = std::shared_ptr<const SessionBarIndex>;
SessionBarIndexPtr MakeSessionBarIndex(SessionBarMap map);

// The builder of one symbol and period.
struct stKLineDataList {
  int32_t period = 0;  // seconds
  std::string symbol;
  std::string period_name;
  int64_t last_volume = 0;  // reference for volume increments
  int64_t last_open_interest = 0;
  std::vector<stKLineData> bars;  // finished, in closing or loading order; the oldest go past max_bars
  int32_t notification_flag = 0;  // nonzero: live bars close unannounced
  size_t max_bars = 0;            // 0: keep every finished bar
  // Day bars only: the night session's start (seconds of the day) of a
  // market whose trading day starts the evening before; 0: calendar days.
  int32_t night_start = 0;
  // Bytes the finished bars' storage holds, kept up to date here; null: not counted.
  size_t* held_bytes = nullptr;

  // Sets the bar map and its per-minute index (built here, or shared).
  void SetBarMap(SessionBarMap map);
  void SetBarIndex(SessionBarIndexPtr index) {
    bar_index_ = std::move(index);
    ForgetMemo();
  }
  // Empty: bars are cut by the clock.
  const SessionBarMap& bar_map() const;
  // Appends a finished bar, dropping the oldest beyond max_bars.
  void AppendFinished(const stKLineData& bar);
  // Room for `count` finished bars (at most max_bars), counted in held_bytes.
  void ReserveFinished(size_t count);

  // The bar under construction; timestamp 0: none.
  const stKLineData& current() const {
    if (average_pending_) SettleAverage();
    return current_;
  }
  // Files the bar under construction as finished, unannounced (end of a replayed day).
  void FinishCurrent();

  // Applies one tick; a finished bar is appended to `bars` and, when it is
  // to be announced, copied into `*closed` (which is then returned true).
  bool UpdateLive(double price, int64_t time_s, int64_t volume, double open_interest, stKLineData* closed);
  bool UpdateReplay(const T_TickData& tick, stKLineData* closed);
  // UpdateReplay of one tick on several builders of its symbol (null entries
  // skipped); the indexes of those that finished a bar (their newest stored
  // one) go to `closed_idx`. Returns how many did.
  static size_t UpdateReplayAll(stKLineDataList* const* builders, size_t count, const T_TickData& tick,
                                uint8_t* closed_idx);

 private:
  friend class ReplayLanes;
  template <bool kReplay>
  bool Update(double price, int64_t time_s, int64_t volume, double open_interest, stKLineData* closed);
  int64_t TakeIncrement(int64_t volume);
  // A tick of bar `bar_end`: into the bar under construction, or opening the next.
  template <bool kReplay>
  bool Apply(double price, int64_t bar_end, int64_t increment, double open_interest,
             int64_t open_interest_whole, stKLineData* closed);
  template <bool kReplay>
  bool OpenBar(double price, int64_t bar_end, int64_t increment, double open_interest,
               int64_t open_interest_whole, stKLineData* closed);
  // Bar end for a tick at `time_s`, or 0 when the tick falls outside every session.
  int64_t BarEnd(int64_t time_s) const;
  // The day bar's time of a tick: 00:00 of its trading day.
  int64_t TradingDayOf(int64_t time_s) const;

  // BarEnd through a memo of the span of times that share the last bar end.
  int64_t MemoBarEnd(int64_t time_s);
  void SettleAverage() const {
    current_.avg_price = current_.turnover / current_.volume;
    average_pending_ = false;
  }
  void ForgetMemo() { memo_from_ = memo_to_ = 0; }

  SessionBarIndexPtr bar_index_;  // null: no sessions
  // The replay's average price is worked out when the bar is read, not on every
  // tick: volume only grows within a bar, so the last tick's quotient is the same.
  mutable stKLineData current_;
  mutable bool average_pending_ = false;
  // Times in [memo_from_, memo_to_) have the bar end memo_bar_end_ (the day
  // period keeps only its trading day there); an empty span: no memo.
  int64_t memo_from_ = 0;
  int64_t memo_to_ = 0;
  int64_t memo_bar_end_ = 0;
};

// The replay's tick step for one symbol's builders. Most ticks only extend
// the bars under construction, so a builder whose bar and bar end stay put
// over the span its memo covers keeps high, low, close, volume, open interest
// and turnover in a lane here, side by side with the others, and a tick inside
// every lane's span updates them all in one branch-free pass with the same
// arithmetic as the builder's own step. A builder leaves its lane when a tick
// falls outside its span, takes that tick on its own, and comes back.
// While in a lane a builder's bar is held here: WriteBack or Release before it
// is read or changed any other way.
class ReplayLanes {
 public:
  static constexpr size_t kLanes = 12;  // builders of one symbol at most; more go without lanes

  // stKLineDataList::UpdateReplayAll of one tick on `builders`.
  size_t Update(stKLineDataList* const* builders, size_t count, const T_TickData& tick, uint8_t* closed_idx);
  // Copies the lanes into their builders; the lanes stay in use.
  void WriteBack();
  // WriteBack of `builder`'s lane alone, if it has one.
  void WriteBack(const stKLineDataList* builder);
  // WriteBack, then the builders alone hold their state again.
  void Release();
  bool in_use() const { return lane_mask_ != 0; }

 private:
  void Step(double price, const T_TickData& tick);
  // Builders whose span misses `time_s` leave their lanes.
  void Expire(int64_t time_s);
  // Builders without a lane that the ticks of their span can only extend take one.
  void Take(int64_t time_s);
  void WriteBackLane(size_t lane);

  alignas(64) std::array<double, kLanes> high_{};
  alignas(64) std::array<double, kLanes> low_{};
  alignas(64) std::array<double, kLanes> close_{};
  alignas(64) std::array<double, kLanes> turnover_{};
  alignas(64) std::array<int32_t, kLanes> volume_{};
  alignas(64) std::array<int32_t, kLanes> position_{};
  std::array<int64_t, kLanes> lane_from_{};  // the lane's span: its builder's memo
  std::array<int64_t, kLanes> lane_to_{};
  std::array<stKLineDataList*, kLanes> builder_{};  // by the builder's place in the source array
  std::array<stKLineDataList*, kLanes> rest_{};     // the source array without the laned builders
  stKLineDataList* const* source_ = nullptr;
  size_t source_count_ = 0;
  size_t rest_count_ = 0;
  uint32_t source_mask_ = 0;   // the source array's builders (not null), by place
  uint32_t lane_mask_ = 0;     // lanes in use
  uint32_t applied_mask_ = 0;  // lanes a tick went into since taken
  int64_t from_ = 0;           // ticks in [from_, to_) keep every lane's bar
  int64_t to_ = 0;
  int64_t last_volume_ = 0;  // the lanes' shared references
  int64_t last_open_interest_ = 0;
};

}  // namespace quorvel::strategy
