#pragma once
// Window scans shared by the kernels and the script functions.

#include <cstddef>

namespace quorvel::indicators::detail {

// First bar of the n-bar window ending at idx, shortened at the start of the series.
inline std::size_t WindowStart(std::size_t idx, int n) {
  const auto span = static_cast<std::size_t>(n);
  return idx + 1 > span ? idx + 1 - span : 0;
}

// Highest/lowest over [first, last]: start from the first element and take only a
// strictly greater (smaller) one, so a NaN first element wins and later NaNs are passed over.
inline double WindowHighest(const double* values, std::size_t first, std::size_t last) {
  double extreme = values[first];
  for (std::size_t idx = first + 1; idx <= last; ++idx) {
    if (values[idx] > extreme) extreme = values[idx];
  }
  return extreme;
}

inline double WindowLowest(const double* values, std::size_t first, std::size_t last) {
  double extreme = values[first];
  for (std::size_t idx = first + 1; idx <= last; ++idx) {
    if (values[idx] < extreme) extreme = values[idx];
  }
  return extreme;
}

}  // namespace quorvel::indicators::detail
