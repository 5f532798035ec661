#include "indicators/indicator_kernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "series/exponential_average.h"
#include "series/rolling_extreme.h"

namespace quorvel::indicators {
std::vector<double> ComputeEma(const std::vector<double>& values, int n) {
  std::vector<double> out;
  if (values.empty() || n < 1) return out;
  out.resize(values.size());
  // n + 1 in 64 bits: n = INT_MAX must not overflow.
  const double alpha = 2.0 / static_cast<double>(static_cast<std::int64_t>(n) + 1);
  series::ExponentialAverage(values, alpha, out);
  return out;
}

// Shortened windows at the start; NaN only when the window's first element is NaN.
std::vector<double> RollingHighest(const std::vector<double>& values, int n) {
  std::vector<double> out;
  if (n < 1 || values.empty()) return out;
  out.resize(values.size());
  series::RollingHighest(values, n, series::ExtremeNaN::kFirstWins, out);
  return out;
}

std::vector<double> RollingLowest(const std::vector<double>& values, int n) {
  std::vector<double> out;
  if (n < 1 || values.empty()) return out;
  out.resize(values.size());
  series::RollingLowest(values, n, series::ExtremeNaN::kFirstWins, out);
  return out;
}

namespace {

double WindowExtreme(std::span<const double> window, bool highest) {
  if (window.empty()) return 0.0;
  std::vector<double> out(window.size());
  const auto length = static_cast<std::int64_t>(window.size());
  if (highest) {
    series::RollingHighest(window, length, series::ExtremeNaN::kFirstWins, out);
  } else {
    series::RollingLowest(window, length, series::ExtremeNaN::kFirstWins, out);
  }
  return out.back();
}

}  // namespace

double WindowHighest(std::span<const double> window) {
  return WindowExtreme(window, true);
}

double WindowLowest(std::span<const double> window) {
  return WindowExtreme(window, false);
}

KdjSeries ComputeKdj(const std::vector<double>& close, const std::vector<double>& low,
                     const std::vector<double>& high, int n, int m1, int m2) {
  KdjSeries out;
  if (n <= 0 || m1 <= 0 || m2 <= 0) return out;
  if (close.size() < static_cast<std::size_t>(n)) return out;
  if (low.size() < close.size() || high.size() < close.size()) return out;
  std::vector<double> llv = RollingLowest(low, n);
  std::vector<double> hhv = RollingHighest(high, n);
  if (llv.size() != close.size() || hhv.size() != close.size()) return out;

  // K and D overwrite the window extremes in place (each index is read before it is
  // written): fresh pages of large series cost more than the arithmetic.
  const std::size_t count = close.size();
  std::vector<double> j_line(count);
  const double k_weight = 1.0 / m1;
  const double d_weight = 1.0 / m2;
  double k = 0.0;
  double d = 0.0;
  for (std::size_t idx = 0; idx < count; ++idx) {
    if (idx == 0) {
      const double range = hhv[idx] - llv[idx];
      k = range > 1e-12 ? (close[idx] - llv[idx]) / range * 100.0 : 50.0;
      d = k;
    } else {
      KdjStep(close[idx], llv[idx], hhv[idx], k_weight, d_weight, k, d);
    }
    llv[idx] = k;
    hhv[idx] = d;
    j_line[idx] = 3.0 * k - 2.0 * d;
  }
  out.k = std::move(llv);
  out.d = std::move(hhv);
  out.j = std::move(j_line);
  return out;
}

KdjSeries ComputeMacd(const std::vector<double>& close, int fast, int slow, int signal) {
  KdjSeries out;
  // A negative slow becomes a huge unsigned count and rejects.
  if (close.size() < static_cast<std::uint64_t>(static_cast<std::int64_t>(slow))) return out;
  if (fast < 1 || slow < 1 || signal < 1) return out;
  // DIF replaces the fast average and the bar the slow one, in place.
  std::vector<double> dif = ComputeEma(close, fast);
  std::vector<double> bar = ComputeEma(close, slow);
  for (std::size_t idx = 0; idx < close.size(); ++idx) dif[idx] -= bar[idx];
  std::vector<double> dea = ComputeEma(dif, signal);
  for (std::size_t idx = 0; idx < close.size(); ++idx) bar[idx] = (dif[idx] - dea[idx]) * 2.0;
  out.k = std::move(dif);
  out.d = std::move(dea);
  out.j = std::move(bar);
  return out;
}

}  // namespace quorvel::indicators
