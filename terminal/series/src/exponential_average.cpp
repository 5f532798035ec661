#include "series/exponential_average.h"

#include <cstddef>

namespace quorvel::series {

void ExponentialAverage(std::span<const double> values, double alpha, std::span<double> out) {
  const std::size_t n = values.size();
  if (n == 0) return;
  // The plain recurrence, bar by bar: the chart steps its last bar with the
  // same expression and must land on the value a full run gives.
  const double keep = 1.0 - alpha;
  const double* x = values.data();
  double* y = out.data();
  double ema = x[0];
  y[0] = ema;
  for (std::size_t idx = 1; idx < n; ++idx) {
    ema = alpha * x[idx] + keep * ema;
    y[idx] = ema;
  }
}

}  // namespace quorvel::series
