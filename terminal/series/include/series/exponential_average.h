#pragma once
// Exponential moving average seeded with the first value, shared by the
// indicator kernels and the script functions.

#include <span>

namespace quorvel::series {

// out[0] = values[0], out[i] = alpha * values[i] + (1 - alpha) * out[i-1]. A NaN
// (or infinities of both signs) poisons the rest. Bit for bit the recurrence as
// written: callers that step the last bar themselves rely on it.
// out must have values.size() elements.
void ExponentialAverage(std::span<const double> values, double alpha, std::span<double> out);

}  // namespace quorvel::series
