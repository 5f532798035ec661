#pragma once
// Up-front checks of script arguments. Every check runs before any element is
// read, so no function reads outside its arrays.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "indicators/series_arg.h"
#include "window_scan.h"

namespace quorvel::indicators::detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Dimension check first, then (when asked) equal sizes, as scripts see them.
inline std::optional<zov::Error> CheckArrays(std::initializer_list<const SeriesArg*> arrays, bool same_size,
                                             std::string_view dim_message = kMsgArrays1d) {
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
inline std::optional<zov::Error> CheckAtLeast(std::string_view function, std::string_view param, int value,
                                              int minimum) {
  if (value >= minimum) return std::nullopt;
  return ArgumentError(fmt::format("{} {} must be >= {}", function, param, minimum));
}

}  // namespace quorvel::indicators::detail
