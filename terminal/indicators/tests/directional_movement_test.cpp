/*
 * Checks ADX, ATR and RSI_DIVERGENCE through their script-facing calls: the exact error texts, the
 * length of the NaN warm-up, and values that can be worked out by hand. The divergence tests share
 * one builder of synthetic bars, whose peak positions decide which gap limits should accept or
 * reject the pattern. Expected signals are -1 for a top, 1 for a bottom and 0 for none.
 */
#include "indicators/directional_movement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::indicators::script {
namespace {

// A call that wrongly succeeds yields "<ok>", so it shows up as an ordinary text mismatch in the
// table test.
template <typename T>
std::string MessageOf(const zov::Result<T>& result) {
  return result.ok() ? "<ok>" : result.message();
}

TEST(DirectionalMovementTest, RejectsBadArgumentsWithFixedMessages) {
  const Series three = {1, 2, 3};
  const Series two = {1, 2};
  const std::vector<double> grid(4, 1.0);
  // The grid holds four values against three in the other arrays, yet its row expects the
  // dimension message, not the size one.
  const SeriesArg matrix(grid, 2);
  struct Row {
    std::string name;
    std::function<std::string()> call;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"ADX period 1", [&] { return MessageOf(ADX(three, three, three, 1)); }, "ADX period must be >= 2"},
      {"ADX sizes", [&] { return MessageOf(ADX(three, two, three)); },
       "Input arrays must have the same size"},
      {"ADX 2-D", [&] { return MessageOf(ADX(three, matrix, three)); }, "Input arrays must be 1-dimensional"},
      {"ATR period 0", [&] { return MessageOf(ATR(three, three, three, 0)); }, "ATR period must be >= 1"},
      {"ATR sizes", [&] { return MessageOf(ATR(three, three, two)); },
       "Input arrays must have the same size"},
      {"divergence period", [&] { return MessageOf(RSI_DIVERGENCE(three, three, three, 1)); },
       "period>=2, left>=1, right>=1 required"},
      {"divergence left", [&] { return MessageOf(RSI_DIVERGENCE(three, three, three, 14, 0)); },
       "period>=2, left>=1, right>=1 required"},
      {"divergence right", [&] { return MessageOf(RSI_DIVERGENCE(three, three, three, 14, 5, 0)); },
       "period>=2, left>=1, right>=1 required"},
      {"divergence sizes", [&] { return MessageOf(RSI_DIVERGENCE(three, two, three)); },
       "Input arrays must have the same size"},
  };
  for (const auto& row : rows) {
    // Names the failing row, since all rows share one expectation.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.expected);
  }
}

// With period 5 the first value belongs at index 2 * 5 - 1 = 9, so nine bars give only NaN and the
// tenth gives a number.
TEST(DirectionalMovementTest, AdxWarmUpIsNaN) {
  const int period = 5;
  Series high, low, close;
  for (int bar = 0; bar < 2 * period; ++bar) {
    high.push_back(10.0 + bar + (bar % 3));
    low.push_back(8.0 + bar);
    close.push_back(9.0 + bar);
  }
  // 2p - 1 bars: nothing computed; 2p bars: the last element is the first value.
  const Series short_out = ADX(Series(high.begin(), high.end() - 1), Series(low.begin(), low.end() - 1),
                               Series(close.begin(), close.end() - 1), period)
                               .value();
  for (double value : short_out) EXPECT_TRUE(std::isnan(value));
  const Series out = ADX(high, low, close, period).value();
  for (int bar = 0; bar < 2 * period - 1; ++bar) EXPECT_TRUE(std::isnan(out[bar])) << bar;
  EXPECT_FALSE(std::isnan(out.back()));
}

// Highs and lows never change, so both directional movements are 0 and their ratio would be 0 / 0;
// the result must be 0, not NaN. Period 4 puts the first value at index 7.
TEST(DirectionalMovementTest, AdxWithoutMovementIsZero) {
  const Series high(30, 11.0), low(30, 9.0), close(30, 10.0);
  const Series out = ADX(high, low, close, 4).value();
  for (std::size_t bar = 0; bar < 7; ++bar) EXPECT_TRUE(std::isnan(out[bar])) << bar;
  for (std::size_t bar = 7; bar < out.size(); ++bar) EXPECT_EQ(out[bar], 0.0) << bar;
}

// Highs and lows both rise by 1 a bar, so all directional movement is upward and the index reaches
// its ceiling of 100, give or take rounding.
TEST(DirectionalMovementTest, AdxOfSteadyUptrendIsHundred) {
  Series high, low, close;
  for (int bar = 0; bar < 40; ++bar) {
    high.push_back(11.0 + bar);
    low.push_back(9.0 + bar);
    close.push_back(10.0 + bar);
  }
  const Series out = ADX(high, low, close, 5).value();
  EXPECT_NEAR(out.back(), 100.0, 1e-9);
}

TEST(DirectionalMovementTest, AtrIsPlainMeanOfTrueRange) {
  const Series high = {10, 12, 11, 15};
  const Series low = {8, 9, 7, 12};
  const Series close = {9, 11, 8, 14};
  // TR: 2, max(3, 3, 0) = 3, max(4, 0, 4) = 4, max(3, 7, 4) = 7.
  const Series tr = ATR(high, low, close, 1).value();
  EXPECT_EQ(tr, (Series{2, 3, 4, 7}));
  // Index 2 averages 2, 3 and 4 to 3. Index 3 tells a plain mean from Wilder smoothing: (3 + 4 +
  // 7) / 3 = 14 / 3, where smoothing would give (3 * 2 + 7) / 3 = 13 / 3.
  const Series atr = ATR(high, low, close, 3).value();
  EXPECT_TRUE(std::isnan(atr[0]) && std::isnan(atr[1]));
  EXPECT_DOUBLE_EQ(atr[2], 3.0);
  EXPECT_DOUBLE_EQ(atr[3], 14.0 / 3.0);
  // One bar short of the period: the output keeps its input length and holds only NaN.
  const Series short_out = ATR(Series(13, 2.0), Series(13, 1.0), Series(13, 1.5), 14).value();
  ASSERT_EQ(short_out.size(), 13u);
  for (double value : short_out) EXPECT_TRUE(std::isnan(value));
}

// Bars built so that RSI peaks (troughs) at chosen bars while price makes a
// higher high (lower low): a classic divergence at the last bar.
struct DivergenceBars {
  Series high, low, close;
};

// The rally's last bar and the final bar end up gap - 5 bars apart: gap - 6 bars of pull-back and
// grind, then the last push.
DivergenceBars MakeTopDivergence(int quiet_bars, int gap) {
  DivergenceBars bars;
  auto push = [&](double close) {
    bars.close.push_back(close);
    bars.high.push_back(close + 0.5);
    bars.low.push_back(close - 0.5);
  };
  double price = 100.0;
  for (int bar = 0; bar < quiet_bars; ++bar) push(price += (bar % 2 == 0 ? 0.3 : -0.3));
  // A sharp rally makes the first RSI peak.
  for (int bar = 0; bar < 5; ++bar) push(price += 3.0);
  // A pull-back, then a slow grind up to a higher price with weaker RSI.
  for (int bar = 0; bar < gap - 6; ++bar) push(price += (bar < 6 ? -1.5 : 0.25));
  // The final close itself must clear the highest high so far, which makes a higher high certain:
  // with 40 quiet bars and gap 30 the old high is 115.5 and the last close 115.7.
  const double old_high = *std::max_element(bars.high.begin(), bars.high.end());
  push(std::max(price + 1.0, old_high + 0.2));
  return bars;
}

TEST(DirectionalMovementTest, DivergenceFindsTopAndItsMirror) {
  // The price peaks sit at bars 44 and 69, 25 bars apart. That falls outside both the 5 to 10 and
  // the 40 to 60 gap ranges tried at the end of this test.
  const DivergenceBars top = MakeTopDivergence(40, 30);
  EXPECT_EQ(RSI_DIVERGENCE(top.high, top.low, top.close).value(), -1);

  // The mirror image on prices gives the bottom divergence.
  DivergenceBars bottom;
  // Subtracting from 300 turns the order around, so the mirrored high comes from the low and the
  // low from the high; otherwise highs would lie under lows.
  for (std::size_t bar = 0; bar < top.close.size(); ++bar) {
    bottom.close.push_back(300.0 - top.close[bar]);
    bottom.high.push_back(300.0 - top.low[bar]);
    bottom.low.push_back(300.0 - top.high[bar]);
  }
  EXPECT_EQ(RSI_DIVERGENCE(bottom.high, bottom.low, bottom.close).value(), 1);

  // The earlier peak lies beyond max_gap: nothing.
  EXPECT_EQ(RSI_DIVERGENCE(top.high, top.low, top.close, 14, 5, 5, 5, 10).value(), 0);
  // The earlier peak lies closer than min_gap: nothing, even if an older one would qualify.
  EXPECT_EQ(RSI_DIVERGENCE(top.high, top.low, top.close, 14, 5, 5, 40, 60).value(), 0);
}

TEST(DirectionalMovementTest, DivergenceNeedsEnoughBars) {
  // left + period + 1 >= N: 0.
  const Series bars(20, 1.0);
  // The exact boundary: 5 + 14 + 1 = 20 equals the number of bars.
  EXPECT_EQ(RSI_DIVERGENCE(bars, bars, bars, 14, 5).value(), 0);
}

TEST(DirectionalMovementTest, DivergenceWithConfirmationJudgesAnEarlierBar) {
  DivergenceBars top = MakeTopDivergence(40, 30);
  // Five falling bars after the candidate confirm it as a peak.
  for (int bar = 0; bar < 5; ++bar) {
    const double close = top.close.back() - 1.0;
    top.close.push_back(close);
    top.high.push_back(close + 0.5);
    top.low.push_back(close - 0.5);
  }
  // The series now ends at bar 74. With confirmation, the bar judged lies right = 5 bars back, at
  // the peak on bar 69; without it the last bar is judged, which closes 5 lower and is no peak.
  EXPECT_EQ(RSI_DIVERGENCE(top.high, top.low, top.close, 14, 5, 5, 5, 60, true).value(), -1);
  EXPECT_EQ(RSI_DIVERGENCE(top.high, top.low, top.close, 14, 5, 5, 5, 60, false).value(), 0);
}

}  // namespace
}  // namespace quorvel::indicators::script
