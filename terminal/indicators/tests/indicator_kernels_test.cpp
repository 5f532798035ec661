/*
 * Pins down the indicator kernels on small inputs whose results can be worked out by hand:
 * exponential averages, rolling extremes, KDJ and MACD. Rejected arguments give empty series
 * instead of an error, so many rows check for emptiness. KDJ and MACD return the same three-series
 * type, and in the MACD tests k holds DIF, d holds DEA and j holds the bar.
 */
#include "indicators/indicator_kernels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quorvel::indicators {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ComputeEmaTest, SeedsWithFirstValueAndSmooths) {
  struct Row {
    std::string name;
    std::vector<double> values;
    int n;
    std::vector<double> expected;
  };
  const std::vector<Row> rows = {
      {"empty", {}, 5, {}},
      {"one element", {7.5}, 5, {7.5}},
      {"n 1 copies the input", {1, 4, 2}, 1, {1, 4, 2}},
      // alpha = 2 / 4 = 0.5
      {"n 3", {2, 4, 8}, 3, {2, 3, 5.5}},
      {"n 0 has no average", {1, 2}, 0, {}},
      {"negative n has no average", {1, 2}, -1, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(ComputeEma(row.values, row.n), ElementsAreArray(row.expected));
  }
}

// The output at bar 1 is NaN and feeds bar 2 through the previous-value term, so the valid 3
// cannot bring the average back.
TEST(ComputeEmaTest, NaNPoisonsTheRest) {
  const auto out = ComputeEma({1, kNaN, 3}, 2);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(std::isnan(out[1]) && std::isnan(out[2]));
}

TEST(ComputeEmaTest, LargestWindowDoesNotOverflow) {
  // Computing n + 1 in int would overflow here. In floating point the weight is 2 / 2^31, about
  // 9.3e-10, so the second value is about 1 + 1.9e-9, inside both bounds.
  const auto out = ComputeEma({1, 3}, std::numeric_limits<int>::max());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_GT(out[1], 1.0);
  EXPECT_LT(out[1], 1.0 + 1e-8);
}

// Bars without a full window use what they have: with window 2 the first bar sees just {3}, the
// second {3, 1}, the third {1, 2}. A window longer than the series therefore acts as a running
// extreme.
TEST(RollingExtremeTest, ShortenedWindowsAndRejection) {
  struct Row {
    std::string name;
    std::vector<double> values;
    int n;
    std::vector<double> highest, lowest;
  };
  const std::vector<Row> rows = {
      {"window 2", {3, 1, 2}, 2, {3, 3, 2}, {3, 1, 1}},
      {"window longer than series", {3, 1, 2}, 5, {3, 3, 3}, {3, 1, 1}},
      {"window 1", {3, 1, 2}, 1, {3, 1, 2}, {3, 1, 2}},
      {"negative window", {3, 1, 2}, -1, {}, {}},
      {"zero window", {3, 1, 2}, 0, {}, {}},
      {"empty", {}, 3, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(RollingHighest(row.values, row.n), ElementsAreArray(row.highest));
    EXPECT_THAT(RollingLowest(row.values, row.n), ElementsAreArray(row.lowest));
  }
}

TEST(RollingExtremeTest, NaNFirstInWindowWinsLaterNaNIsPassedOver) {
  // Comparisons with NaN are false. A NaN that opens the window is therefore not replaced by later
  // values, while one further in does not replace the current extreme. By bar 2 the window is {1,
  // 2} and the NaN has left it.
  const auto out = RollingHighest({kNaN, 1, 2}, 2);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));  // the NaN opens this window
  EXPECT_EQ(out[2], 2);
  EXPECT_THAT(RollingHighest({1, kNaN, 0.5}, 3), ElementsAre(1, 1, 1));
}

// High equals low on each bar, so the raw ratio would be 0 / 0. The kernel must use the midpoint
// 50 instead, which smoothing keeps at 50, and J = 3 × 50 - 2 × 50 is 50 too.
TEST(ComputeKdjTest, FlatSeriesGivesFifty) {
  const std::vector<double> flat(12, 10.0);
  const KdjSeries out = ComputeKdj(flat, flat, flat, 9, 3, 3);
  ASSERT_EQ(out.k.size(), flat.size());
  for (std::size_t idx = 0; idx < flat.size(); ++idx) {
    EXPECT_EQ(out.k[idx], 50.0);
    EXPECT_EQ(out.d[idx], 50.0);
    EXPECT_EQ(out.j[idx], 50.0);
  }
}

TEST(ComputeKdjTest, SmoothsRsvWithShortenedWindows) {
  // Window 2: RSV = 50 (flat first bar), then (4-1)/(4-1) = 100, then (2-2)/(4-2) = 0.
  const std::vector<double> close = {1, 4, 2};
  const std::vector<double> low = {1, 2, 2};
  const std::vector<double> high = {1, 4, 3};
  // The argument order is close, low, high. All three have the same type, so a swap would compile.
  // Smoothing lengths of 2 give each new value a weight of one half.
  const KdjSeries out = ComputeKdj(close, low, high, 2, 2, 2);
  // K: 50, 50*0.5+100*0.5=75, 75*0.5+0=37.5; D: 50, 62.5, 50; J = 3K - 2D.
  EXPECT_THAT(out.k, ElementsAre(50, 75, 37.5));
  EXPECT_THAT(out.d, ElementsAre(50, 62.5, 50));
  EXPECT_THAT(out.j, ElementsAre(50, 100, 12.5));
}

TEST(ComputeKdjTest, RejectedInputGivesEmptySeries) {
  const std::vector<double> nine(9, 1.0);
  const std::vector<double> eight(8, 1.0);
  struct Row {
    std::string name;
    // The rows hold references, so the vectors they name must outlive the table.
    const std::vector<double>& close;
    const std::vector<double>& low;
    const std::vector<double>& high;
    int n, m1, m2;
    bool empty;
  };
  const std::vector<Row> rows = {
      {"low shorter than close", nine, eight, nine, 3, 3, 3, true},
      {"m2 zero", nine, nine, nine, 3, 3, 0, true},
      {"m1 zero", nine, nine, nine, 3, 0, 3, true},
      {"n zero", nine, nine, nine, 0, 3, 3, true},
      {"close one shorter than n", eight, eight, eight, 9, 3, 3, true},
      {"close exactly n", nine, nine, nine, 9, 3, 3, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const KdjSeries out = ComputeKdj(row.close, row.low, row.high, row.n, row.m1, row.m2);
    // The three outputs are accepted or rejected together; a caller does not get a partial result.
    EXPECT_EQ(out.k.empty(), row.empty);
    EXPECT_EQ(out.d.empty(), row.empty);
    EXPECT_EQ(out.j.empty(), row.empty);
    if (!row.empty) {
      EXPECT_EQ(out.k.size(), row.close.size());
    }
  }
}

TEST(ComputeMacdTest, BarIsTwiceDifMinusDea) {
  const std::vector<double> close = {10, 11, 13, 12, 15, 14, 16, 18, 17, 19};
  const KdjSeries out = ComputeMacd(close, 2, 4, 3);
  ASSERT_EQ(out.k.size(), close.size());
  // Both averages start from the same first close, so their difference is zero at bar 0, and DEA
  // and the bar start at zero with it.
  EXPECT_EQ(out.k[0], 0.0);
  EXPECT_EQ(out.d[0], 0.0);
  EXPECT_EQ(out.j[0], 0.0);
  for (std::size_t idx = 0; idx < close.size(); ++idx) {
    EXPECT_DOUBLE_EQ(out.j[idx], 2.0 * (out.k[idx] - out.d[idx])) << idx;
  }
  EXPECT_GT(out.k.back(), 0.0);  // a rising series has the fast average above the slow one
}

TEST(ComputeMacdTest, ConstantSeriesIsAllZeroAndShortSeriesIsRejected) {
  const KdjSeries flat = ComputeMacd(std::vector<double>(30, 5.0), 12, 26, 9);
  ASSERT_EQ(flat.k.size(), 30u);
  for (std::size_t idx = 0; idx < 30; ++idx) {
    EXPECT_EQ(flat.k[idx], 0.0);
    EXPECT_EQ(flat.d[idx], 0.0);
    EXPECT_EQ(flat.j[idx], 0.0);
  }
  // The series must be at least as long as the slow period: 25 bars are refused for 26, while the
  // 30 above are enough. A zero or negative period is refused whatever the length.
  EXPECT_THAT(ComputeMacd(std::vector<double>(25, 5.0), 12, 26, 9).k, IsEmpty());
  EXPECT_THAT(ComputeMacd(std::vector<double>(30, 5.0), 12, -1, 9).k, IsEmpty());
  EXPECT_THAT(ComputeMacd(std::vector<double>(30, 5.0), 0, 26, 9).k, IsEmpty());
  EXPECT_THAT(ComputeMacd(std::vector<double>(30, 5.0), 12, 26, 0).k, IsEmpty());
}

}  // namespace
}  // namespace quorvel::indicators
