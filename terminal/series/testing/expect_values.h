#pragma once
// Test helper of the window tables of the formula engine and the indicator
// library: NaN matches NaN, infinities match exactly, other values within a
// tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace quorvel::series::testing {

inline bool SameValue(double actual, double expected, double tolerance) {
  if (std::isnan(expected)) return std::isnan(actual);
  if (std::isinf(expected)) return actual == expected;
  return std::fabs(actual - expected) <= tolerance;
}

inline void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected,
                         double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t bar = 0; bar < actual.size(); ++bar) {
    EXPECT_TRUE(SameValue(actual[bar], expected[bar], tolerance))
        << "bar " << bar << " is " << actual[bar] << ", expected " << expected[bar];
  }
}

}  // namespace quorvel::series::testing
