#pragma once
// The formula engine's value type: one double per bar, oldest bar first;
// NaN marks a bar without a value.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace formula_engine {

using Series = std::vector<double>;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where a token, node or statement starts in the formula text (1-based).
struct SourcePos {
  int32_t line = 1;
  int32_t column = 1;
};

inline Series NaNSeries(std::size_t n) {
  return Series(n, kNaN);
}

}  // namespace formula_engine
