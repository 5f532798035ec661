#include "strategy/kline_data_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "strategy/chart_bar_record.h"

namespace quorvel::strategy {

using quorvel::net::kEarliestTickSeconds;
using quorvel::net::kLatestTickSeconds;

namespace {

constexpr int32_t kDaySeconds = 86400;
constexpr int32_t kNextDayGap = 21600;  // a bar end this far before the tick lies in the next day

// Minute ends are stored modulo a day: the minute that ends at midnight is 0.
int32_t WrapDay(int32_t seconds) {
  return seconds >= kDaySeconds ? seconds - kDaySeconds : seconds;
}

// Frame fields are outside input: convert with saturation, never by an undefined cast.
int32_t SaturateInt32(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t SaturateInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t SaturateInt64(double value) {
  if (!(value == value)) return 0;
  constexpr double kLimit = 9.2e18;  // just inside int64's range
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

// The volume counted for a tick against the previous cumulative volume, which it replaces.
inline int64_t TakeVolumeIncrement(int64_t& last_volume, int64_t volume) {
  int64_t increment = 0;
  if (last_volume > 0) {
    increment = volume >= last_volume ? volume - last_volume : 0;
  } else if (last_volume < 0) {
    increment = std::max<int64_t>(volume - last_volume, 0);
  }
  last_volume = volume;
  return increment;
}

}  // namespace

int64_t stKLineDataList::TradingDayOf(int64_t time_s) const {
  int64_t day_start = time_s - time_s % kDaySeconds;
  if (night_start <= 0) return day_start;
  // A night session opens the next trading day; the week's last night (and
  // what runs past its midnight) opens Monday's.
  if (time_s - day_start >= night_start) day_start += kDaySeconds;
  const auto weekday = [](int64_t start) { return (start / kDaySeconds + 4) % 7; };  // 0 Sunday
  while (weekday(day_start) == 6 || weekday(day_start) == 0) day_start += kDaySeconds;
  return day_start;
}

int64_t stKLineDataList::BarEnd(int64_t time_s) const {
  // Only times the system can hold; others fall outside every session.
  if (time_s < kEarliestTickSeconds || time_s >= kLatestTickSeconds) return 0;
  const auto day_start = static_cast<int32_t>(time_s - time_s % kDaySeconds);
  const auto second_of_day = static_cast<int32_t>(time_s - day_start);
  if (period < 60) return AlignTimeToPeriod(time_s, period);
  if (period == kDaySeconds) {
    // A later trading day closes the day bar; earlier ticks stay in it.
    const int64_t trading_day = TradingDayOf(time_s);
    if (current_.timestamp != 0 && trading_day <= current_.timestamp) return current_.timestamp;
    return trading_day;
  }
  const int32_t minute = second_of_day - second_of_day % 60;
  // Ticks stamped just before a minute opens, or in a short break before a
  // session, still belong to the next trading minute.
  for (const int32_t key : {minute + 60, minute, minute + 120, minute + 360}) {
    const auto slot = static_cast<size_t>(WrapDay(key) / 60);
    const int32_t bar_end =
        bar_index_ && slot < bar_index_->minute_end.size() ? bar_index_->minute_end[slot] : -1;
    if (bar_end < 0) continue;
    if (bar_end < second_of_day && second_of_day - bar_end >= kNextDayGap) {
      return static_cast<int64_t>(day_start) + kDaySeconds + bar_end;
    }
    return static_cast<int64_t>(day_start) + bar_end;
  }
  if (bar_index_ && !bar_index_->map.empty()) return 0;  // outside every session
  return AlignTimeToPeriod(time_s, period);
}

SessionBarIndexPtr MakeSessionBarIndex(SessionBarMap map) {
  auto index = std::make_shared<SessionBarIndex>();
  index->map = std::move(map);
  if (index->map.empty()) return index;
  index->minute_end.assign(kDaySeconds / 60, -1);
  for (const auto& [minute_end, bar_end] : index->map) {
    // Minute ends are whole minutes of one day; anything else has no slot.
    if (minute_end >= 0 && minute_end < kDaySeconds && minute_end % 60 == 0) {
      index->minute_end[static_cast<size_t>(minute_end / 60)] = bar_end;
      if (bar_end % 60 != 0) index->whole_minutes = false;
    }
  }
  return index;
}

void stKLineDataList::SetBarMap(SessionBarMap map) {
  bar_index_ = MakeSessionBarIndex(std::move(map));
  ForgetMemo();
}

// Ticks come many to a bar (the replay: about a hundred a minute), so the span
// of times sharing the last answer is kept: clock-cut bars share their period's
// slot, bars over a whole-minute session map their minute, the day bar its
// calendar day (its answer also depends on the bar under construction).
int64_t stKLineDataList::MemoBarEnd(int64_t time_s) {
  const bool memo_hit = time_s >= memo_from_ && time_s < memo_to_;
  if (period == kDaySeconds) {
    if (memo_hit) {
      const int64_t trading_day = memo_bar_end_;
      return current_.timestamp != 0 && trading_day <= current_.timestamp ? current_.timestamp : trading_day;
    }
  } else if (memo_hit) {
    return memo_bar_end_;
  }
  const int64_t bar_end = BarEnd(time_s);
  ForgetMemo();
  if (time_s < kEarliestTickSeconds || time_s >= kLatestTickSeconds) return bar_end;
  const int64_t day_start = time_s - time_s % kDaySeconds;
  const bool by_clock = period < 60 || !bar_index_ || bar_index_->map.empty();
  if (period == kDaySeconds) {
    // The span of times of one trading day: before or from the night's start.
    memo_from_ = day_start;
    memo_to_ = day_start + kDaySeconds;
    if (night_start > 0) {
      if (time_s - day_start >= night_start) {
        memo_from_ = day_start + night_start;
      } else {
        memo_to_ = day_start + night_start;
      }
    }
    memo_bar_end_ = TradingDayOf(time_s);
    return bar_end;
  }
  if (by_clock && period <= 0) {
    memo_from_ = day_start;
    memo_to_ = day_start + kDaySeconds;
  } else if (by_clock) {
    const int64_t second_of_day = time_s - day_start;
    memo_from_ = day_start + second_of_day - second_of_day % period;
    memo_to_ = std::min<int64_t>(memo_from_ + period, day_start + kDaySeconds);
  } else if (bar_index_->whole_minutes) {
    memo_from_ = time_s - time_s % 60;
    memo_to_ = memo_from_ + 60;
  }
  memo_bar_end_ = bar_end;
  return bar_end;
}

const SessionBarMap& stKLineDataList::bar_map() const {
  static const SessionBarMap kNone;
  return bar_index_ ? bar_index_->map : kNone;
}

void stKLineDataList::AppendFinished(const stKLineData& bar) {
  if (max_bars > 0 && bars.size() >= max_bars) {
    // Drop a quarter at a time, so the move of the rest is paid rarely.
    const size_t drop = std::min(bars.size(), std::max<size_t>(1, max_bars / 4) + bars.size() - max_bars);
    bars.erase(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  const size_t capacity = bars.capacity();
  // Growth by doubling would overshoot the cap by up to half again: stop at it.
  if (max_bars > 0 && bars.size() == capacity && capacity < max_bars && capacity * 2 > max_bars) {
    bars.reserve(max_bars);
  }
  bars.push_back(bar);
  if (held_bytes != nullptr) *held_bytes += (bars.capacity() - capacity) * sizeof(stKLineData);
}

void stKLineDataList::ReserveFinished(size_t count) {
  if (max_bars > 0) count = std::min(count, max_bars);
  const size_t capacity = bars.capacity();
  if (count <= capacity) return;
  bars.reserve(count);
  if (held_bytes != nullptr) *held_bytes += (bars.capacity() - capacity) * sizeof(stKLineData);
}

void stKLineDataList::FinishCurrent() {
  if (current_.timestamp > 0) AppendFinished(current());
  current_.timestamp = 0;
}

inline int64_t stKLineDataList::TakeIncrement(int64_t volume) {
  return TakeVolumeIncrement(last_volume, volume);
}

template <bool kReplay>
bool stKLineDataList::Update(double price, int64_t time_s, int64_t volume, double open_interest,
                             stKLineData* closed) {
  if (!(price >= 1e-6) || !std::isfinite(price) || !std::isfinite(open_interest)) return false;
  // Keeps the increment arithmetic far from int64's edges.
  constexpr int64_t kVolumeLimit = int64_t{1} << 50;
  const int64_t increment = TakeIncrement(std::clamp(volume, -kVolumeLimit, kVolumeLimit));
  const int64_t bar_end = MemoBarEnd(time_s);
  if (bar_end == 0) return false;
  return Apply<kReplay>(price, bar_end, increment, open_interest, SaturateInt64(open_interest), closed);
}

template <bool kReplay>
inline bool stKLineDataList::Apply(double price, int64_t bar_end, int64_t increment, double open_interest,
                                   int64_t open_interest_whole, stKLineData* closed) {
  stKLineData& bar = current_;
  if (bar_end != bar.timestamp) {
    return OpenBar<kReplay>(price, bar_end, increment, open_interest, open_interest_whole, closed);
  }
  if (price - bar.high > 1e-6) bar.high = price;
  if (price - bar.low < -1e-6) bar.low = price;
  bar.close = price;
  bar.volume = SaturateInt32(static_cast<int64_t>(bar.volume) + increment);
  if constexpr (kReplay) {
    bar.position = SaturateInt32(static_cast<int64_t>(bar.position) +
                                 SaturateInt32(open_interest_whole - last_open_interest));
    last_open_interest = open_interest_whole;
    bar.turnover += static_cast<float>(static_cast<float>(increment) * static_cast<float>(price));
    if (bar.volume > 0) average_pending_ = true;
  } else {
    bar.position = SaturateInt32(static_cast<double>(bar.position) +
                                 (open_interest - static_cast<double>(last_open_interest)));
    last_open_interest = open_interest_whole;
  }
  return false;
}

template <bool kReplay>
bool stKLineDataList::OpenBar(double price, int64_t bar_end, int64_t increment, double open_interest,
                              int64_t open_interest_whole, stKLineData* closed) {
  stKLineData& bar = current_;
  bool announce = false;
  if (bar.timestamp != 0) {
    AppendFinished(current());
    announce = kReplay || notification_flag == 0;
    if (announce && closed != nullptr) *closed = bar;
  }
  bar = stKLineData{};
  average_pending_ = false;
  bar.timestamp = bar_end;
  bar.open = bar.high = bar.low = bar.close = price;
  bar.volume = SaturateInt32(increment);
  bar.position = SaturateInt32(open_interest - static_cast<double>(last_open_interest));
  last_open_interest = open_interest_whole;
  if constexpr (kReplay) {
    bar.turnover = static_cast<float>(static_cast<float>(increment) * static_cast<float>(price));
    bar.avg_price = price;
  }
  return announce;
}

bool stKLineDataList::UpdateLive(double price, int64_t time_s, int64_t volume, double open_interest,
                                 stKLineData* closed) {
  return Update<false>(price, time_s, volume, open_interest, closed);
}

bool stKLineDataList::UpdateReplay(const T_TickData& tick, stKLineData* closed) {
  return Update<true>(static_cast<double>(tick.price), tick.timestamp / 1000, tick.volume, tick.position,
                      closed);
}

size_t stKLineDataList::UpdateReplayAll(stKLineDataList* const* builders, size_t count,
                                        const T_TickData& tick, uint8_t* closed_idx) {
  // What Update checks and converts, once per tick: a replay tick's volume and
  // open interest are 32-bit whole numbers, inside every limit.
  const double price = tick.price;
  if (!(price >= 1e-6) || !std::isfinite(price)) return 0;
  const int64_t time_s = tick.timestamp / 1000;
  const double open_interest = tick.position;
  const int64_t open_interest_whole = tick.position;
  const int64_t volume = tick.volume;
  // Builders fed the same ticks hold the same volume and open-interest
  // references, so what the tick adds is worked out once for all of them.
  bool have_step = false;
  int64_t step_last_volume = 0;
  int64_t step_last_open_interest = 0;
  int64_t increment = 0;
  int32_t position_step = 0;
  float turnover_step = 0;
  size_t closed_count = 0;
  for (size_t idx = 0; idx < count; ++idx) {
    stKLineDataList* builder = builders[idx];
    if (builder == nullptr) continue;
    if (!have_step || builder->last_volume != step_last_volume ||
        builder->last_open_interest != step_last_open_interest) {
      have_step = true;
      step_last_volume = builder->last_volume;
      step_last_open_interest = builder->last_open_interest;
      increment = builder->TakeIncrement(volume);
      position_step = SaturateInt32(open_interest_whole - step_last_open_interest);
      turnover_step = static_cast<float>(static_cast<float>(increment) * static_cast<float>(price));
    }
    builder->last_volume = volume;
    int64_t bar_end = 0;
    if (time_s < builder->memo_from_ || time_s >= builder->memo_to_) {
      bar_end = builder->MemoBarEnd(time_s);
    } else if (builder->period != kDaySeconds) {
      bar_end = builder->memo_bar_end_;
    } else {
      // The day bar's memo keeps the trading day; a later day's ticks stay in the open bar.
      const int64_t trading_day = builder->memo_bar_end_;
      const int64_t open_bar = builder->current_.timestamp;
      bar_end = open_bar != 0 && trading_day <= open_bar ? open_bar : trading_day;
    }
    if (bar_end == 0) continue;
    stKLineData& bar = builder->current_;
    if (bar_end != bar.timestamp) {
      if (builder->OpenBar<true>(price, bar_end, increment, open_interest, open_interest_whole, nullptr))
        closed_idx[closed_count++] = static_cast<uint8_t>(idx);
      continue;
    }
    // Apply's same-bar step with the shared amounts.
    if (price - bar.high > 1e-6) bar.high = price;
    if (price - bar.low < -1e-6) bar.low = price;
    bar.close = price;
    bar.volume = SaturateInt32(static_cast<int64_t>(bar.volume) + increment);
    bar.position = SaturateInt32(static_cast<int64_t>(bar.position) + position_step);
    builder->last_open_interest = open_interest_whole;
    bar.turnover += turnover_step;
    if (bar.volume > 0) builder->average_pending_ = true;
  }
  return closed_count;
}

// The builders' own step (TakeIncrement, then Apply's same-bar branch) on the shared references.
// Also built for AVX2: the same operations four doubles at a time (no fused multiply-add); not
// under the thread sanitizer, whose runtime is not up yet when the load-time picker runs.
#if defined(__SANITIZE_THREAD__)
#define QUORVEL_REPLAY_LANE_CLONES
#else
#define QUORVEL_REPLAY_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
QUORVEL_REPLAY_LANE_CLONES void ReplayLanes::Step(double price, const T_TickData& tick) {
  const int64_t increment = TakeVolumeIncrement(last_volume_, tick.volume);
  const int64_t open_interest_whole = tick.position;
  const int32_t position_step = SaturateInt32(open_interest_whole - last_open_interest_);
  last_open_interest_ = open_interest_whole;
  const double turnover_step = static_cast<float>(static_cast<float>(increment) * static_cast<float>(price));
  // Laned volumes are at least 0 and increments too: the sum saturates only upwards.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const auto volume_step = static_cast<int32_t>(std::min<int64_t>(increment, kMax));
  const int32_t volume_limit = kMax - volume_step;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    high_[lane] = price - high_[lane] > 1e-6 ? price : high_[lane];
    low_[lane] = price - low_[lane] < -1e-6 ? price : low_[lane];
    close_[lane] = price;
    turnover_[lane] += turnover_step;
    volume_[lane] = volume_[lane] > volume_limit ? kMax : volume_[lane] + volume_step;
  }
  if (position_step >= 0) {
    const int32_t limit = kMax - position_step;
    for (size_t lane = 0; lane < kLanes; ++lane)
      position_[lane] = position_[lane] > limit ? kMax : position_[lane] + position_step;
  } else {
    const int32_t limit = kMin - position_step;
    for (size_t lane = 0; lane < kLanes; ++lane)
      position_[lane] = position_[lane] < limit ? kMin : position_[lane] + position_step;
  }
  applied_mask_ |= lane_mask_;
}

size_t ReplayLanes::Update(stKLineDataList* const* builders, size_t count, const T_TickData& tick,
                           uint8_t* closed_idx) {
  const double price = tick.price;
  if (!(price >= 1e-6) || !std::isfinite(price)) return 0;
  if (builders != source_ || count != source_count_) {
    Release();
    source_ = builders;
    source_count_ = count;
    rest_count_ = 0;
    source_mask_ = 0;
    for (size_t idx = 0; idx < count && idx < kLanes; ++idx) {
      rest_[idx] = builders[idx];
      if (builders[idx] != nullptr) {
        ++rest_count_;
        source_mask_ |= uint32_t{1} << idx;
      }
    }
  }
  if (count > kLanes) return stKLineDataList::UpdateReplayAll(builders, count, tick, closed_idx);
  const int64_t time_s = tick.timestamp / 1000;
  if (lane_mask_ != 0 && (time_s < from_ || time_s >= to_)) Expire(time_s);
  if (lane_mask_ != 0) Step(price, tick);
  if (rest_count_ == 0) return 0;
  const size_t closed_count = stKLineDataList::UpdateReplayAll(rest_.data(), count, tick, closed_idx);
  Take(time_s);
  return closed_count;
}

void ReplayLanes::Expire(int64_t time_s) {
  from_ = std::numeric_limits<int64_t>::min();
  to_ = std::numeric_limits<int64_t>::max();
  // The lanes in use only, lowest first.
  for (uint32_t in_use = lane_mask_; in_use != 0; in_use &= in_use - 1) {
    const auto lane = static_cast<size_t>(std::countr_zero(in_use));
    const uint32_t bit = uint32_t{1} << lane;
    if (time_s >= lane_from_[lane] && time_s < lane_to_[lane]) {
      from_ = std::max(from_, lane_from_[lane]);
      to_ = std::min(to_, lane_to_[lane]);
      continue;
    }
    WriteBackLane(lane);
    lane_mask_ &= ~bit;
    rest_[lane] = builder_[lane];
    ++rest_count_;
  }
}

void ReplayLanes::Take(int64_t time_s) {
  if (time_s < kEarliestTickSeconds || time_s >= kLatestTickSeconds) return;
  // The builders without a lane only, lowest first.
  for (uint32_t outside = source_mask_ & ~lane_mask_; outside != 0; outside &= outside - 1) {
    const auto lane = static_cast<size_t>(std::countr_zero(outside));
    stKLineDataList* builder = rest_[lane];
    // Every tick of the memo's span must land in the open bar.
    if (time_s < builder->memo_from_ || time_s >= builder->memo_to_) continue;
    const stKLineData& bar = builder->current_;
    if (bar.timestamp == 0 || bar.volume < 0) continue;
    const bool same_bar = builder->period == kDaySeconds ? builder->memo_bar_end_ <= bar.timestamp
                                                         : builder->memo_bar_end_ == bar.timestamp;
    if (!same_bar) continue;
    if (lane_mask_ == 0) {
      last_volume_ = builder->last_volume;
      last_open_interest_ = builder->last_open_interest;
      from_ = std::numeric_limits<int64_t>::min();
      to_ = std::numeric_limits<int64_t>::max();
    } else if (builder->last_volume != last_volume_ || builder->last_open_interest != last_open_interest_) {
      continue;
    }
    const uint32_t bit = uint32_t{1} << lane;
    lane_mask_ |= bit;
    applied_mask_ &= ~bit;
    builder_[lane] = builder;
    high_[lane] = bar.high;
    low_[lane] = bar.low;
    close_[lane] = bar.close;
    turnover_[lane] = bar.turnover;
    volume_[lane] = bar.volume;
    position_[lane] = bar.position;
    lane_from_[lane] = builder->memo_from_;
    lane_to_[lane] = builder->memo_to_;
    from_ = std::max(from_, builder->memo_from_);
    to_ = std::min(to_, builder->memo_to_);
    rest_[lane] = nullptr;
    --rest_count_;
  }
}

void ReplayLanes::WriteBackLane(size_t lane) {
  stKLineDataList& builder = *builder_[lane];
  stKLineData& bar = builder.current_;
  bar.high = high_[lane];
  bar.low = low_[lane];
  bar.close = close_[lane];
  bar.turnover = turnover_[lane];
  bar.volume = volume_[lane];
  bar.position = position_[lane];
  builder.last_volume = last_volume_;
  builder.last_open_interest = last_open_interest_;
  // As Apply: a same-bar tick with volume leaves the average to settle (volume only grows).
  if ((applied_mask_ & (uint32_t{1} << lane)) != 0 && bar.volume > 0) builder.average_pending_ = true;
}

void ReplayLanes::WriteBack() {
  for (size_t lane = 0; lane < kLanes; ++lane) {
    if ((lane_mask_ & (uint32_t{1} << lane)) != 0) WriteBackLane(lane);
  }
}

void ReplayLanes::WriteBack(const stKLineDataList* builder) {
  for (size_t lane = 0; lane < kLanes; ++lane) {
    if ((lane_mask_ & (uint32_t{1} << lane)) != 0 && builder_[lane] == builder) {
      WriteBackLane(lane);
      return;
    }
  }
}

void ReplayLanes::Release() {
  for (size_t lane = 0; lane < kLanes; ++lane) {
    if ((lane_mask_ & (uint32_t{1} << lane)) == 0) continue;
    WriteBackLane(lane);
    rest_[lane] = builder_[lane];
    ++rest_count_;
  }
  lane_mask_ = 0;
}

}  // namespace quorvel::strategy
