#pragma once
// Argument and error conventions shared by every script indicator function.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zov/result.h"

namespace quorvel::indicators {

using Series = std::vector<double>;

// One array argument of a script function: its elements in order and the number
// of dimensions of the array the script passed. Only one dimension is accepted;
// the count is carried so that every check runs here, in the fixed order.
struct SeriesArg {
  std::span<const double> values;
  int ndim = 1;

  SeriesArg(std::span<const double> elements, int dims = 1) : values(elements), ndim(dims) {}  // NOLINT
  SeriesArg(const std::vector<double>& elements) : values(elements) {}                         // NOLINT

  std::size_t size() const { return values.size(); }
  double operator[](std::size_t idx) const { return values[idx]; }
};

// Error code of a rejected script argument; the binding raises the message as RuntimeError.
inline constexpr int kIndicatorArgumentError = 22;

// Messages raised to scripts, word for word.
inline constexpr std::string_view kMsgArray1d = "Input array must be 1-dimensional";
inline constexpr std::string_view kMsgArrays1d = "Input arrays must be 1-dimensional";
inline constexpr std::string_view kMsgSameSize = "Input arrays must have the same size";
inline constexpr std::string_view kMsgSarArrays = "Input arrays must be 1-dimensional and have the same size";

inline zov::Error ArgumentError(std::string_view message) {
  return zov::Error{kIndicatorArgumentError, std::string(message)};
}

}  // namespace quorvel::indicators
