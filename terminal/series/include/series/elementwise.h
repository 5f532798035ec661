#pragma once
// Element-wise passes kept off the window loops' dependency chains: a division
// or square root per bar costs more than the running sums themselves unless
// several are issued at once. Same correctly rounded results as the scalar
// operation (NaN stays NaN).

#include <cstdint>
#include <span>

namespace quorvel::series {

// Bars per block when a window loop is followed by one of these passes: the
// block is still in the first-level cache when the pass reads it back.
constexpr std::int64_t kPassBars = 1024;

// values[k] = values[k] / divisor.
void DivideInPlace(std::span<double> values, double divisor);
// values[k] = sqrt(values[k]).
void SquareRootInPlace(std::span<double> values);

// Mean absolute deviations around given centers: for bar first + j,
// j < count, the mean of |values[k] - centers[j]| over the `window` bars
// ending at that bar, into deviations[j] (first >= window - 1). The window is
// summed in eight lanes (its k-th value into lane k % 8, the tail into lane
// 0, the lanes added pairwise), the same bits on every build.
void MeanAbsoluteDeviations(const double* values, std::int64_t window, std::int64_t first, std::int64_t count,
                            const double* centers, double* deviations);

}  // namespace quorvel::series
