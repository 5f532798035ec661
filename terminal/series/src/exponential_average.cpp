#include "series/exponential_average.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quorvel::series {
namespace {

// The recurrence is one multiply and one add deep per bar, so a single chain
// runs at the latency of those two, whatever the core could do beside it. The
// series is cut into stretches run side by side: every stretch after the first
// starts a warm-up before its first bar from a guessed value (that bar's input),
// and since the average forgets its start geometrically the guess has met the
// true chain bit for bit by then, almost always. Each stretch is then checked in
// order from the true value before it, recomputing bars until one agrees bit for
// bit with what the guessed chain wrote: from there on both are the same
// recurrence from the same state. So the output is always the plain loop's.
constexpr std::size_t kChains = 8;
constexpr std::size_t kMinBarsPerChain = 2048;

// Bars after which a start error of the size of the values has shrunk below
// the last bit of a double (with a margin for the rounding to settle), or 0
// when the average does not forget its start fast enough to split the run.
std::size_t WarmUpBars(double keep, std::size_t stretch) {
  const double decay = std::fabs(keep);
  if (!(decay < 1.0)) return 0;
  if (decay == 0.0) return 64;
  const double bars = 64.0 * std::log(2.0) / -std::log(decay) + 64.0;
  if (!(bars <= static_cast<double>(stretch) / 4)) return 0;
  return static_cast<std::size_t>(bars);
}

void PlainRun(const double* x, double alpha, double keep, double ema, std::size_t begin, std::size_t end,
              double* y) {
  for (std::size_t idx = begin; idx < end; ++idx) {
    ema = alpha * x[idx] + keep * ema;
    y[idx] = ema;
  }
}

}  // namespace

void ExponentialAverage(std::span<const double> values, double alpha, std::span<double> out) {
  const std::size_t n = values.size();
  if (n == 0) return;
  // The plain recurrence, bar by bar: the chart steps its last bar with the
  // same expression and must land on the value a full run gives.
  const double keep = 1.0 - alpha;
  const double* x = values.data();
  double* y = out.data();
  y[0] = x[0];
  const std::size_t stretch = (n - 1) / kChains;
  const std::size_t warm_up = stretch >= kMinBarsPerChain ? WarmUpBars(keep, stretch) : 0;
  if (warm_up == 0) {
    PlainRun(x, alpha, keep, x[0], 1, n, y);
    return;
  }
  std::size_t start[kChains];
  double ema[kChains];
  for (std::size_t c = 0; c < kChains; ++c) {
    start[c] = 1 + c * stretch;
    ema[c] = x[start[c] - 1 - (c == 0 ? 0 : warm_up)];
  }
  for (std::size_t step = 0; step < warm_up; ++step) {
#pragma GCC unroll 8
    for (std::size_t c = 1; c < kChains; ++c) {
      ema[c] = alpha * x[start[c] - warm_up + step] + keep * ema[c];
    }
  }
  for (std::size_t step = 0; step < stretch; ++step) {
#pragma GCC unroll 8
    for (std::size_t c = 0; c < kChains; ++c) {
      const std::size_t idx = start[c] + step;
      ema[c] = alpha * x[idx] + keep * ema[c];
      y[idx] = ema[c];
    }
  }
  PlainRun(x, alpha, keep, ema[kChains - 1], start[kChains - 1] + stretch, n, y);
  for (std::size_t c = 1; c < kChains; ++c) {
    const std::size_t end = c + 1 < kChains ? start[c + 1] : n;
    double value = y[start[c] - 1];
    for (std::size_t idx = start[c]; idx < end; ++idx) {
      value = alpha * x[idx] + keep * value;
      if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(y[idx])) break;
      y[idx] = value;
    }
  }
}

}  // namespace quorvel::series
