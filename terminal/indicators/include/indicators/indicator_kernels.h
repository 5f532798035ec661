#pragma once
// Native kernels for the chart's KDJ panes and the agent's indicator tool. Pure
// functions: they never fail loudly; rejected input gives empty series.

#include <span>
#include <vector>

#include "series/flat_window.h"

namespace quorvel::indicators {

// Three lines of one kernel result: K, D, J from ComputeKdj; DIF, DEA, bar from
// ComputeMacd. All three have the input's length, or are all empty when rejected.
struct KdjSeries {
  std::vector<double> k;
  std::vector<double> d;
  std::vector<double> j;
};

// Exponential average seeded with values[0], alpha = 2 / (n + 1); no warm-up gap.
// Empty for empty input or n < 1 (no such average exists).
std::vector<double> ComputeEma(const std::vector<double>& values, int n);

// Highest (lowest) of the last n values at each index, windows shortened at the
// start. Empty when n < 1 or values is empty.
std::vector<double> RollingHighest(const std::vector<double>& values, int n);
std::vector<double> RollingLowest(const std::vector<double>& values, int n);

// What RollingHighest (RollingLowest) gives at the last of `window` for a window
// of exactly its length: one bar's value without the whole series.
double WindowHighest(std::span<const double> window);
double WindowLowest(std::span<const double> window);

// One KDJ bar: K and D step from their previous values with the bar's RSV
// (series/flat_window.h: 50 for a flat window). ComputeKdj runs the same step.
inline void KdjStep(double close, double llv, double hhv, double k_weight, double d_weight, double& k,
                    double& d) {
  const double rsv = series::StochasticRsv(close, llv, hhv);
  k = k * (1.0 - k_weight) + rsv * k_weight;
  d = d * (1.0 - d_weight) + k * d_weight;
}

// KDJ with RSV 50 for a zero-range window. Needs n, m1, m2 > 0 and three series of
// equal length of at least n.
KdjSeries ComputeKdj(const std::vector<double>& close, const std::vector<double>& low,
                     const std::vector<double>& high, int n, int m1, int m2);

// MACD as (DIF, DEA, bar) with bar = 2 x (DIF - DEA). Needs at least `slow` closes
// and fast, slow, signal > 0.
KdjSeries ComputeMacd(const std::vector<double>& close, int fast, int slow, int signal);

}  // namespace quorvel::indicators
