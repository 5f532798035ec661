#pragma once
// Generated replay ticks shared by the replay digest test and the replay
// benchmarks: deterministic prices, volumes and open interest spread over the
// trading minutes of a session preset.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "strategy/market_records.h"
#include "strategy/trading_times.h"

namespace quorvel::strategy::testing {

// Midnight (UTC) of 2024-12-02 plus day_idx days.
inline int64_t DayStart(int day_idx) {
  std::tm parts{};
  parts.tm_year = 2024 - 1900;
  parts.tm_mon = 11;
  parts.tm_mday = 2 + day_idx;
  return static_cast<int64_t>(timegm(&parts));
}

// Ticks spread evenly over the trading minutes of a preset; night minutes
// (from 18:00 on) fall on the evening before the day.
inline void AddTicks(const std::string& symbol, const CTradingTimes& sessions, int64_t day_start,
                     int ticks_per_day, double base_price, uint32_t& seed, std::vector<T_TickData>& out) {
  const auto& minute_ends = sessions.MinuteEnds();
  const int64_t total_seconds = static_cast<int64_t>(minute_ends.size()) * 60;
  int32_t volume = 0;
  double price = base_price;
  for (int tick_idx = 0; tick_idx < ticks_per_day; ++tick_idx) {
    const int64_t offset_ms = tick_idx * total_seconds * 1000 / ticks_per_day;
    const int32_t minute_end = minute_ends[static_cast<size_t>(offset_ms / 60000)];
    const int64_t minute_start = (minute_end == 0 ? 86400 : minute_end) - 60;
    const int64_t day = minute_start >= 18 * 3600 ? day_start - 86400 : day_start;
    seed = seed * 1664525u + 1013904223u;
    price += (static_cast<int>((seed >> 16) % 5) - 2) * 0.01 * base_price / 100;
    volume += 1 + static_cast<int32_t>((seed >> 8) % 20);
    T_TickData tick;
    tick.symbol = symbol;
    tick.timestamp = (day + minute_start) * 1000 + offset_ms % 60000;
    tick.price = static_cast<float>(price);
    tick.volume = volume;
    tick.position = 100000 + static_cast<int32_t>(seed % 500);
    out.push_back(std::move(tick));
  }
}

}  // namespace quorvel::strategy::testing
