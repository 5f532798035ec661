#include "series/exponential_average.h"

#include <cstddef>

namespace quorvel::series {

void ExponentialAverage(std::span<const double> values, double alpha, std::span<double> out) {
  const std::size_t n = values.size();
  if (n == 0) return;
  const double keep = 1.0 - alpha;
  const double keep_twice = keep * keep;
  const double* x = values.data();
  double* y = out.data();
  double ema = x[0];
  y[0] = ema;
  std::size_t idx = 1;
  // Two bars per step: the running value waits on one multiply-add per two
  // bars instead of per bar; the bar in between is computed off that chain.
  for (; idx + 1 < n; idx += 2) {
    const double next_two = alpha * x[idx + 1] + keep * (alpha * x[idx]);
    y[idx] = alpha * x[idx] + keep * ema;
    ema = next_two + keep_twice * ema;
    y[idx + 1] = ema;
  }
  if (idx < n) y[idx] = alpha * x[idx] + keep * ema;
}

}  // namespace quorvel::series
