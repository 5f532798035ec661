#pragma once
// What an oscillator gives where its window is flat: one answer per indicator,
// the same in the formula language, the script functions and the chart.
//
//   KDJ / stochastic RSV, SKD, RSV: the window's range is 0 -> 50 (the middle of 0..100)
//   Williams %R (LWR; the chart's WR below zero): range 0    -> 50 (-50 on the chart)
//   CCI: the mean deviation of the typical price is 0 -> 0  (on its mean)
//   RSI: no gain and no loss in the averages          -> 50 (neither side); no loss alone -> 100
//
// A spread counts as 0 when it is within rounding of the window's level
// (1e-12 of it, at least 1e-12): a flat window's mean and deviation come out of
// sums a few units in the last place off, never exactly 0.

#include <algorithm>
#include <cmath>

namespace quorvel::series {

inline constexpr double kFlatRsv = 50.0;
inline constexpr double kFlatCci = 0.0;
inline constexpr double kFlatRsi = 50.0;

// True when `spread` (a range, a deviation; NaN too) is no more than rounding of `level`.
inline bool IsFlatSpread(double spread, double level) {
  return !(spread > 1e-12 * std::max(1.0, std::fabs(level)));
}

// Where the close lies in the window's range, 0..100.
inline double StochasticRsv(double close, double lowest, double highest) {
  const double range = highest - lowest;
  return IsFlatSpread(range, highest) ? kFlatRsv : (close - lowest) / range * 100.0;
}

// Where the close lies below the window's high, 0..100.
inline double WilliamsRatio(double close, double lowest, double highest) {
  const double range = highest - lowest;
  return IsFlatSpread(range, highest) ? kFlatRsv : (highest - close) / range * 100.0;
}

// The typical price's distance from its mean in units of 0.015 mean deviations.
inline double CommodityChannelIndex(double typical, double mean, double mean_deviation) {
  return IsFlatSpread(mean_deviation, mean) ? kFlatCci : (typical - mean) / (0.015 * mean_deviation);
}

// 100 - 100 / (1 + gain / loss) from the averaged gains and losses.
inline double RelativeStrengthIndex(double average_gain, double average_loss) {
  if (average_loss == 0.0) return average_gain == 0.0 ? kFlatRsi : 100.0;
  return 100.0 - 100.0 / (1.0 + average_gain / average_loss);
}

}  // namespace quorvel::series
