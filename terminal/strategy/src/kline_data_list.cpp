#include "strategy/kline_data_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "strategy/chart_bar_record.h"

namespace quorvel::strategy {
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

}  // namespace

int64_t stKLineDataList::BarEnd(int64_t time_s) const {
  // Only times the system can hold; others fall outside every session.
  if (time_s < kEarliestTickSeconds || time_s >= kLatestTickSeconds) return 0;
  const auto day_start = static_cast<int32_t>(time_s - time_s % kDaySeconds);
  const auto second_of_day = static_cast<int32_t>(time_s - day_start);
  if (period < 60) return AlignTimeToPeriod(time_s, period);
  if (period == kDaySeconds) {
    // A later calendar day closes the day bar; earlier ticks stay in it.
    if (current.timestamp != 0 && day_start <= current.timestamp) return current.timestamp;
    return day_start;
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
  cached_minute_ = -1;
}

// Intraday bars over a whole-minute session map (the common case: ~100 ticks a
// minute) look their minute up once. The day bar and second periods depend on
// more than the minute and always go through BarEnd.
int64_t stKLineDataList::MinuteBarEnd(int64_t time_s) {
  if (period < 60 || period == kDaySeconds || !bar_index_ || !bar_index_->whole_minutes ||
      time_s < kEarliestTickSeconds || time_s >= kLatestTickSeconds) {
    return BarEnd(time_s);
  }
  const int64_t minute = time_s / 60;
  if (minute != cached_minute_) {
    cached_bar_end_ = BarEnd(time_s);
    cached_minute_ = minute;
  }
  return cached_bar_end_;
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
  bars.push_back(bar);
}

template <bool kReplay>
bool stKLineDataList::Update(double price, int64_t time_s, int64_t volume, double open_interest,
                             stKLineData* closed) {
  if (!(price >= 1e-6) || !std::isfinite(price) || !std::isfinite(open_interest)) return false;
  const int64_t open_interest_whole = SaturateInt64(open_interest);

  // Keeps the increment arithmetic below far from int64's edges.
  constexpr int64_t kVolumeLimit = int64_t{1} << 50;
  volume = std::clamp(volume, -kVolumeLimit, kVolumeLimit);
  int64_t increment = 0;
  if (last_volume > 0) {
    increment = volume >= last_volume ? volume - last_volume : 0;
  } else if (last_volume < 0) {
    increment = std::max<int64_t>(volume - last_volume, 0);
  }
  last_volume = volume;

  const int64_t bar_end = MinuteBarEnd(time_s);
  if (bar_end == 0) return false;

  if (bar_end == current.timestamp) {
    if (price - current.high > 1e-6) current.high = price;
    if (price - current.low < -1e-6) current.low = price;
    current.close = price;
    current.volume = SaturateInt32(static_cast<int64_t>(current.volume) + increment);
    if constexpr (kReplay) {
      current.position = SaturateInt32(static_cast<int64_t>(current.position) +
                                       SaturateInt32(open_interest_whole - last_open_interest));
      last_open_interest = open_interest_whole;
      current.turnover += static_cast<float>(static_cast<float>(increment) * static_cast<float>(price));
      if (current.volume > 0) current.avg_price = current.turnover / current.volume;
    } else {
      current.position = SaturateInt32(static_cast<double>(current.position) +
                                       (open_interest - static_cast<double>(last_open_interest)));
      last_open_interest = open_interest_whole;
    }
    return false;
  }

  bool announce = false;
  if (current.timestamp != 0) {
    AppendFinished(current);
    announce = kReplay || notification_flag == 0;
    if (announce && closed != nullptr) *closed = current;
  }
  current = stKLineData{};
  current.timestamp = bar_end;
  current.open = current.high = current.low = current.close = price;
  current.volume = SaturateInt32(increment);
  current.position = SaturateInt32(open_interest - static_cast<double>(last_open_interest));
  last_open_interest = open_interest_whole;
  if constexpr (kReplay) {
    current.turnover = static_cast<float>(static_cast<float>(increment) * static_cast<float>(price));
    current.avg_price = price;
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

}  // namespace quorvel::strategy
