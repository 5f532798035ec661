/*
 * Tests the trend channel at two levels: through the script function, which takes high, low and
 * close series and picks the start bar itself, and through the fit called directly with a prepared
 * context. Bad arguments give an error message, whereas data without a usable channel gives a
 * successful result with valid false. Closes are built from formulas so that slope, offsets and
 * breakouts can be predicted. The text forms are checked apart from the fit, on results filled in
 * by hand.
 */
#include "indicators/trend_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvel::indicators {
namespace {

struct Bars {
  std::vector<double> high, low, close;
};

// Highs and lows keep a constant distance from the close, so the swing points follow the shape of
// the close series alone.
Bars FromCloses(const std::vector<double>& close, double half_range) {
  Bars bars;
  bars.close = close;
  for (double value : close) {
    bars.high.push_back(value + half_range);
    bars.low.push_back(value - half_range);
  }
  return bars;
}

TEST(TrendChannelTest, NineteenBarsAreTooFew) {
  const Bars bars = FromCloses(std::vector<double>(19, 10.0), 1.0);
  // value() works here because too few bars is not an error: the result is there, with valid false
  // and the other checked fields at zero or empty.
  const TrendChannelResult out = script::TREND_CHANNEL(bars.high, bars.low, bars.close).value();
  EXPECT_FALSE(out.valid);
  EXPECT_EQ(ToString(out), "TrendChannel(valid=False)");
  EXPECT_EQ(out.slope, 0.0);
  EXPECT_TRUE(out.breakouts.empty());
}

TEST(TrendChannelTest, RejectsBadArguments) {
  const std::vector<double> three = {1, 2, 3};
  const std::vector<double> two = {1, 2};
  EXPECT_EQ(script::TREND_CHANNEL(three, three, three, 1).message(),
            "TREND_CHANNEL wave_period must be >= 2");
  EXPECT_EQ(script::TREND_CHANNEL(three, three, two).message(), "Input arrays must have the same size");
  // A dimension count of 0 is refused just like 2; the data is the same three numbers, so the
  // shape is the cause.
  EXPECT_EQ(script::TREND_CHANNEL(three, SeriesArg(three, 0), three).message(),
            "Input arrays must be 1-dimensional");
}

TEST(TrendChannelTest, StraightLineFitsExactlyFromTheFallbackStart) {
  // Integer closes keep the least-squares sums exact: slope 1, no residual.
  std::vector<double> close;
  for (int bar = 0; bar < 100; ++bar) close.push_back(100.0 + bar);
  const Bars bars = FromCloses(close, 1.0);
  const TrendChannelResult out = script::TREND_CHANNEL(bars.high, bars.low, bars.close).value();
  ASSERT_TRUE(out.valid);
  EXPECT_EQ(out.start_idx, 19);  // the only swing is the last bar, too recent; 99 - 80 is the fallback
  EXPECT_EQ(out.end_idx, 99);
  EXPECT_EQ(out.slope, 1.0);
  // The intercept belongs to bar 0 of the whole series, not to the start of the fit at bar 19. The
  // middle line at the last bar is 99 * 1 + 100 = 199, and with sigma 0 the three lines coincide.
  EXPECT_EQ(out.intercept, 100.0);
  EXPECT_EQ(out.r_squared, 1.0);
  EXPECT_EQ(out.sigma, 0.0);
  EXPECT_EQ(out.upper_offset, 0.0);
  EXPECT_EQ(out.direction, 1);
  EXPECT_EQ(
      ToString(out),
      "TrendChannel(dir=UP, U=199.0000, M=199.0000, L=199.0000, R2=1.0000, range=[19,99], breakouts=0)");
}

TEST(TrendChannelTest, FlatSeriesIsRejected) {
  // The only swing point (bar 33) is older than 239 bars; the fallback fit has r2 0 and no slope.
  const Bars bars = FromCloses(std::vector<double>(300, 50.0), 1.0);
  const TrendChannelResult out = script::TREND_CHANNEL(bars.high, bars.low, bars.close).value();
  EXPECT_FALSE(out.valid);
}

TEST(TrendChannelTest, LastCloseAboveTheChannelIsABreakout) {
  std::vector<double> close;
  for (int bar = 0; bar < 100; ++bar) close.push_back(100.0 + 0.2 * bar + (bar % 2 == 0 ? -0.5 : 0.5));
  // Bar 99 moves from 120.3 to 126.3, while the zigzag stays within 0.5 of its line, so this close
  // ends up above the fitted channel.
  close.back() += 6.0;
  const Bars bars = FromCloses(close, 0.3);
  const TrendChannelResult out = script::TREND_CHANNEL(bars.high, bars.low, bars.close).value();
  ASSERT_TRUE(out.valid);
  ASSERT_FALSE(out.breakouts.empty());
  const TrendChannelBreakoutData& last = out.breakouts.back();
  EXPECT_EQ(last.bar_idx, 99);
  EXPECT_EQ(last.side, 0);
  // The distance is measured from the upper line at the breakout's own bar. Here that is the last
  // bar, so the same value must appear as out.upper.
  const double upper_line = 99 * out.slope + out.intercept + out.upper_offset;
  EXPECT_DOUBLE_EQ(last.distance, close[99] - upper_line);
  EXPECT_DOUBLE_EQ(out.upper, upper_line);
  EXPECT_DOUBLE_EQ(out.lower_offset, -out.upper_offset);
}

TEST(TrendChannelTest, TextForms) {
  TrendChannelResult channel;
  channel.valid = true;
  channel.direction = 2;
  channel.upper = 12.34567;
  channel.mid = 11.0;
  channel.lower = 9.65433;
  channel.r_squared = 0.87654;
  channel.start_idx = 5;
  channel.end_idx = 60;
  channel.breakouts.push_back({58, 1, 0.25});
  EXPECT_EQ(ToString(channel),
            "TrendChannel(dir=DOWN, U=12.3457, M=11.0000, L=9.6543, R2=0.8765, range=[5,60], breakouts=1)");
  // A direction other than 1 (UP) or 2 (DOWN) prints as FLAT, even an unknown code like 7.
  channel.direction = 7;
  EXPECT_EQ(ToString(channel).substr(0, 22), "TrendChannel(dir=FLAT,");
  EXPECT_EQ(ToString(channel.breakouts[0]), "Breakout(bar_idx=58, side=BELOW_LOWER, distance=0.2500)");
  EXPECT_EQ(ToString(TrendChannelBreakoutData{3, 0, 1.5}),
            "Breakout(bar_idx=3, side=ABOVE_UPPER, distance=1.5000)");
}

}  // namespace
}  // namespace quorvel::indicators

namespace quorvel::indicators {
namespace {

// The fit's width and direction rules, on closes built to sit either side of a
// threshold.
TEST(TrendChannelRules, WidthAndDirectionThresholds) {
  // Calls the fit without the swing search, so the closes alone decide the outcome. The closes
  // must not be empty, as back() is read; the 1e-6 floor keeps the scale above zero for a last
  // close of 0.
  auto fit = [](const std::vector<double>& close) {
    ChannelFitContext context;
    context.last = static_cast<int>(close.size()) - 1;
    context.close = close;
    context.scale = std::max(std::fabs(close.back()), 1e-6);
    return FitTrendChannel(context, 0);
  };
  // A steady rise with a small wobble: r2 above 0.55, half width 2 sigma.
  std::vector<double> steady;
  for (int bar = 0; bar < 40; ++bar) steady.push_back(100.0 + bar + (bar % 2 == 0 ? 0.5 : -0.5));
  const TrendChannelResult tight = fit(steady);
  ASSERT_TRUE(tight.valid);
  ASSERT_GE(tight.r_squared, 0.55);
  EXPECT_NEAR(tight.upper_offset, 2.0 * tight.sigma, 1e-12);
  // Noise around a flat line: r2 below 0.55, widened by 15 %.
  std::vector<double> noisy;
  // The offsets 2, -1, -1 cancel over three bars, which leaves a drift of 0.01 per bar that
  // explains little of the variance.
  for (int bar = 0; bar < 40; ++bar) noisy.push_back(100.0 + (bar % 3 == 0 ? 2.0 : -1.0) + 0.01 * bar);
  const TrendChannelResult wide = fit(noisy);
  ASSERT_TRUE(wide.valid);
  // Confirms that the data lies on the intended side of 0.55; otherwise the width check would test
  // the wrong rule. The factor is then 2 * 1.15 = 2.3 sigma.
  ASSERT_LT(wide.r_squared, 0.55);
  EXPECT_NEAR(wide.upper_offset, 2.0 * 1.15 * wide.sigma, 1e-12);

  struct Row {
    const char* name;
    double slope_per_price;  // slope / last close
    int direction;
  };
  const Row rows[] = {
      {"just above 2e-4 rises", 2.5e-4, 1},
      {"just below 2e-4 is flat", 1.5e-4, 0},
      {"just below -2e-4 falls", -2.5e-4, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A straight line whose slope is the given share of its last value.
    const double last_value = 1000.0;
    // For 2.5e-4 the slope is 0.25 per bar: the line runs from 992.75 at bar 0 to exactly 1000 at
    // bar 29, so slope over last close gives back the share in the row.
    const double slope = row.slope_per_price * last_value;
    std::vector<double> line;
    for (int bar = 0; bar < 30; ++bar) line.push_back(last_value - slope * (29 - bar));
    EXPECT_EQ(fit(line).direction, row.direction);
  }
}

}  // namespace
}  // namespace quorvel::indicators
