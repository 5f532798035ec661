#pragma once
// Whole-series computations behind the built-in functions. Windows are
// int64 so that clamped user parameters never overflow index arithmetic.

#include <cstdint>

#include "formula/series.h"

namespace formula_engine::kernels {

inline bool IsTrue(double v) {
  return v == v && v != 0.0;
}

Series Ref(const Series& x, int64_t n_back);
Series RollingMean(const Series& x, int64_t window);
Series RollingSum(const Series& x, int64_t window);
// sample: divisor window-1, otherwise window. copy, when given, ends holding
// the result too, written while each stretch of it is still in cache.
Series RollingStd(const Series& x, int64_t window, bool sample, Series* copy = nullptr);
// Extremes skip NaN and use shorter windows at the start.
Series RollingExtreme(const Series& x, int64_t window, bool highest);
Series WeightedMean(const Series& x, int64_t window);
// Running average with weight alpha; bar 0 seeds it, NaN bars are skipped.
Series ExponentialMean(const Series& x, double alpha);
Series SmoothedMean(const Series& x, int64_t window, double weight);
Series DynamicMean(const Series& x, const Series& weight);
Series CountTrue(const Series& x, int64_t window);
Series EveryTrue(const Series& x, int64_t window);
Series AnyTrue(const Series& x, int64_t window);
Series FilterSignal(const Series& x, int64_t gap);
Series BarsSinceTrue(const Series& x);
// upward: A crosses above B; otherwise below.
Series Cross(const Series& a, const Series& b, bool upward);
Series RelativeStrength(const Series& x, int64_t window);
Series AverageTrueRange(const Series& high, const Series& low, const Series& close, int64_t window);
Series CommodityChannel(const Series& high, const Series& low, const Series& close, int64_t window);
Series OnBalanceVolume(const Series& close, const Series& volume);
// The K line of KDJ.
Series StochasticK(const Series& high, const Series& low, const Series& close, int64_t window, int64_t m1,
                   int64_t m2);

}  // namespace formula_engine::kernels
