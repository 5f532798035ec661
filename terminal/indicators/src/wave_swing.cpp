/*
 * Finds swing highs and lows by comparing each bar with the extremes of the window that ends on
 * it, and merges the hits into a list where highs and lows alternate. The script entry point
 * reports bad arguments as errors, while the plain function answers them with an empty list.
 */
#include "indicators/wave_swing.h"

#include <fmt/format.h>

#include "script_checks.h"
#include "series/rolling_extreme.h"

namespace quorvel::indicators {

std::string ToString(const WaveSwingPoint& point) {
  return fmt::format("WaveSwingPoint(index={}, price={:.4f}, is_high={})", point.index, point.price,
                     point.is_high ? "True" : "False");
}

std::vector<WaveSwingPoint> FindWaveSwings(std::span<const double> high, std::span<const double> low,
                                           int period) {
  std::vector<WaveSwingPoint> points;
  if (period < 2 || high.size() != low.size() || high.size() < static_cast<std::size_t>(period))
    return points;
  const auto span = static_cast<std::size_t>(period);
  std::vector<double> highest(high.size());
  std::vector<double> lowest(low.size());
  series::RollingHighest(high, period, series::ExtremeNaN::kFirstWins, highest);
  series::RollingLowest(low, period, series::ExtremeNaN::kFirstWins, lowest);
  // Starts at the first full window. A bar that is both the highest and the lowest of its window
  // counts as a high.
  for (std::size_t end = span - 1; end < high.size(); ++end) {
    WaveSwingPoint candidate{static_cast<int>(end), 0.0, false};
    // An earlier equal high in the window does not stop this bar from being a swing high.
    if (high[end] == highest[end]) {
      candidate.price = high[end];
      candidate.is_high = true;
    } else if (low[end] == lowest[end]) {
      candidate.price = low[end];
    } else {
      continue;
    }
    // Of neighbouring points of one kind only the most extreme stays: a high of 12 replaces one of
    // 10, and an equal price keeps the earlier bar.
    if (points.empty() || points.back().is_high != candidate.is_high) {
      points.push_back(candidate);
    } else if (candidate.is_high ? candidate.price > points.back().price
                                 : candidate.price < points.back().price) {
      points.back() = candidate;
    }
  }
  return points;
}

namespace script {

zov::Result<std::vector<WaveSwingPoint>> WAVE_SWING(const SeriesArg& high, const SeriesArg& low, int period) {
  if (auto err = detail::CheckArrays({&high, &low}, true)) return *err;
  if (auto err = detail::CheckAtLeast("WAVE_SWING", "period", period, 2)) return *err;
  return FindWaveSwings(high.values, low.values, period);
}

}  // namespace script
}  // namespace quorvel::indicators
