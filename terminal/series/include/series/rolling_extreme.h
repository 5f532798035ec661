#pragma once
// Highest and lowest over a sliding window in constant time per bar, whatever
// the window. Shared by the formula engine and the indicator library.

#include <cstdint>
#include <span>

namespace quorvel::series {

// What a NaN inside the window does.
enum class ExtremeNaN {
  // NaN bars are passed over; a window of NaN only gives NaN (formula engine).
  kSkip,
  // A NaN at the window's first bar is the result; later NaNs are passed over
  // (indicator library: a scan that starts from the first element and takes
  // only strictly better values).
  kFirstWins,
};

// out[bar] = extreme of values over [max(0, bar-window+1), bar]; windows at the
// start are shortened. out must have values.size() elements; window >= 1.
void RollingHighest(std::span<const double> values, std::int64_t window, ExtremeNaN nan_rule,
                    std::span<double> out);
void RollingLowest(std::span<const double> values, std::int64_t window, ExtremeNaN nan_rule,
                   std::span<double> out);

}  // namespace quorvel::series
