#pragma once
// Up-front checks of script arguments and the window scans they share. Every
// check runs before any element is read, so no function reads outside its arrays.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "indicators/series_arg.h"

namespace quorvel::indicators::detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Dimension check first, then (when asked) equal sizes, as scripts see them.
inline std::optional<zov::Error> CheckArrays(std::initializer_list<const SeriesArg*> arrays,
                                             bool same_size, std::string_view dim_message = kMsgArrays1d) {
  for (const SeriesArg* array : arrays) {
    if (array->ndim != 1) return ArgumentError(dim_message);
  }
  if (same_size) {
    const std::size_t size = (*arrays.begin())->size();
    for (const SeriesArg* array : arrays) {
      if (array->size() != size) return ArgumentError(kMsgSameSize);
    }
  }
  return std::nullopt;
}

inline std::optional<zov::Error> CheckArray(const SeriesArg& array) {
  if (array.ndim != 1) return ArgumentError(kMsgArray1d);
  return std::nullopt;
}

// "<FUNC> <param> must be >= <min>", the style of the regime and structure functions.
inline std::optional<zov::Error> CheckAtLeast(std::string_view function, std::string_view param,
                                              int value, int minimum) {
  if (value >= minimum) return std::nullopt;
  return ArgumentError(fmt::format("{} {} must be >= {}", function, param, minimum));
}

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
