/*
 * Tests the search for a sideways price box and the text form of its result. Synthetic bars go
 * through script::OSC_BOX, which looks for a box near the end of the series and reports whether
 * the last close has left it: state 0 is inside, 1 broken upward, 2 broken downward. The rule
 * tests near the end also call DetectOscillationBox on a fixed bar range, so that the score and
 * each limit can be checked by hand.
 */
#include "indicators/osc_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel::indicators {
namespace {

// Push adds to all three series at once, which keeps them equal in length, as OSC_BOX requires. A
// positive half range keeps each close between its low and high.
struct Bars {
  std::vector<double> high, low, close;
  void Push(double close_price, double half_range) {
    close.push_back(close_price);
    high.push_back(close_price + half_range);
    low.push_back(close_price - half_range);
  }
};

// A sideways market: price swings around 100 with a 10-bar cycle.
Bars Oscillation(int count, double amplitude, double half_range = 0.5) {
  Bars bars;
  // Whole bars miss the exact peak of the sine: the highest closes sit at sin 72° = 0.951 of the
  // amplitude. With amplitude 2 and half range 0.5 the highs reach about 102.40 and the lows about
  // 97.60.
  for (int bar = 0; bar < count; ++bar) {
    bars.Push(100.0 + amplitude * std::sin(2.0 * std::numbers::pi * bar / 10.0), half_range);
  }
  return bars;
}

TEST(OscBoxTest, RejectsBadArguments) {
  const std::vector<double> three = {1, 2, 3};
  const std::vector<double> two = {1, 2};
  EXPECT_EQ(script::OSC_BOX(three, three, three, 4).message(), "OSC_BOX min_len must be >= 5");
  EXPECT_EQ(script::OSC_BOX(three, three, three, 15, 10).message(), "OSC_BOX max_len must be >= min_len");
  // A length mismatch is an error here and does not produce an invalid box; the valid flag is for
  // good input in which no box is found.
  EXPECT_EQ(script::OSC_BOX(three, two, three).message(), "Input arrays must have the same size");
  EXPECT_EQ(script::OSC_BOX(SeriesArg(three, 2), three, three).message(),
            "Input arrays must be 1-dimensional");
}

TEST(OscBoxTest, FindsASidewaysRangeEndingAtTheLastBar) {
  const Bars bars = Oscillation(60, 2.0);
  const OscBoxResult box = script::OSC_BOX(bars.high, bars.low, bars.close).value();
  ASSERT_TRUE(box.valid);
  EXPECT_EQ(box.end_idx, 59);
  const auto first = bars.high.begin() + box.start_idx;
  // end_idx is the last bar inside the box, so the iterator range needs one more.
  const auto last = bars.high.begin() + box.end_idx + 1;
  // Exact equality holds because the edges are actual highs and lows of the box, not averages or
  // fitted levels.
  EXPECT_EQ(box.top, *std::max_element(first, last));
  EXPECT_EQ(box.bottom,
            *std::min_element(bars.low.begin() + box.start_idx, bars.low.begin() + box.end_idx + 1));
  EXPECT_DOUBLE_EQ(box.height, box.top - box.bottom);
  EXPECT_DOUBLE_EQ(box.mid, (box.top + box.bottom) / 2.0);
  EXPECT_EQ(box.state, 0);
  // While the last close is inside there is no break bar, and -1 marks that.
  EXPECT_EQ(box.break_idx, -1);
  EXPECT_GE(box.upper_touches, 2);
  EXPECT_EQ(box.upper_touches, static_cast<int>(box.upper_touch_bars.size()));
  EXPECT_TRUE(std::is_sorted(box.lower_touch_bars.begin(), box.lower_touch_bars.end()));
  EXPECT_GT(box.quality, 0.0);
  EXPECT_LE(box.quality, 1.0);
  EXPECT_EQ(ToString(box).substr(0, 20), "OscBox(state=INSIDE,");
}

TEST(OscBoxTest, CloseAboveTheBoxIsAnUpwardBreak) {
  Bars bars = Oscillation(60, 2.0);
  // One bar well above the range: a box cannot end on it (one upper touch), so
  // the box ends just before it and the bar breaks it.
  bars.Push(104.0, 0.5);
  const OscBoxResult box = script::OSC_BOX(bars.high, bars.low, bars.close).value();
  ASSERT_TRUE(box.valid);
  EXPECT_EQ(box.end_idx, 59);
  EXPECT_EQ(box.state, 1);
  EXPECT_EQ(box.break_idx, 60);
  // The same extra bar is turned into a drop to 92, well below the box bottom near 97.6. High and
  // low move with the close to keep the bar consistent.
  bars.close.back() = 96.0 - 4.0;
  bars.high.back() = 92.5;
  bars.low.back() = 91.5;
  const OscBoxResult down = script::OSC_BOX(bars.high, bars.low, bars.close).value();
  ASSERT_TRUE(down.valid);
  EXPECT_EQ(down.state, 2);
  EXPECT_EQ(down.break_idx, 60);
}

TEST(OscBoxTest, BoxesOutsideTheHeightLimitsAreNeverReported) {
  struct Row {
    std::string name;
    Bars bars;
  };
  const std::vector<Row> rows = {
      {"taller than 35 percent", Oscillation(60, 40.0)},
      {"flatter than 0.6 percent", Oscillation(60, 0.1, 0.05)},
      {"fewer bars than min_len", Oscillation(14, 2.0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const OscBoxResult box = script::OSC_BOX(row.bars.high, row.bars.low, row.bars.close).value();
    EXPECT_FALSE(box.valid);
    EXPECT_EQ(box.break_idx, -1);
    EXPECT_EQ(ToString(box), "OscBox(valid=False)");
  }
}

// The fields are set by hand, so this covers formatting alone: four decimals for prices and three
// for quality, where 0.8126 rounds to 0.813.
TEST(OscBoxTest, TextForm) {
  OscBoxResult box;
  box.valid = true;
  box.start_idx = 3;
  box.end_idx = 40;
  box.top = 12.5;
  box.bottom = 10.0;
  box.mid = 11.25;
  box.height = 2.5;
  box.upper_touches = 3;
  box.lower_touches = 4;
  box.quality = 0.8126;
  box.state = 2;
  EXPECT_EQ(
      ToString(box),
      "OscBox(state=BREAK_DOWN, top=12.5000, bottom=10.0000, mid=11.2500, height=2.5000, touches=[3,4], "
      "quality=0.813, range=[3,40])");
  box.state = 1;
  EXPECT_EQ(ToString(box).substr(0, 22), "OscBox(state=BREAK_UP,");
}

}  // namespace
}  // namespace quorvel::indicators

namespace quorvel::indicators {
namespace {

// Ten bars alternating 101 / 99 (range ±0.5), worked by hand from the box rules:
// height 3, drift |−5/82.5| × 9 / 3 = 0.1818, zone 0.15 × 3 = 0.45 (no true range),
// five touches a side, nine crossings, spreads 8/9 each, ten bars:
// 0.3 × (1 − 0.1818/0.85) + 0.24 × 1 + 0.2 × 1 + 0.16 × 0.8889 + 0.1 × 10/80.
TEST(OscBoxRules, QualityOfAHandWorkedBox) {
  Bars bars;
  for (int bar = 0; bar < 10; ++bar) bars.Push(bar % 2 == 0 ? 101.0 : 99.0, 0.5);
  BoxSearchContext context;
  context.min_len = 5;
  context.count = 10;
  context.high = bars.high;
  context.low = bars.low;
  context.close = bars.close;
  context.scale = 99.0;
  OscBoxResult out;
  // Even bars add 0 + 2 + 4 + 6 + 8 = 20 and odd bars take away 25, which leaves -5 over a squared
  // spread of 82.5. That slope over nine steps, divided by the height of 3, gives the drift of
  // 0.1818.
  const double drift = (5.0 / 82.5) * 9.0 / 3.0;
  const double expected = 0.3 * (1.0 - drift / 0.85) + 0.24 + 0.2 + 0.16 * (8.0 / 9.0) + 0.1 * (10.0 / 80.0);
  // Both bar indexes are inclusive, so 0 to 9 covers all ten bars. The expected score is about
  // 0.8306.
  EXPECT_NEAR(DetectOscillationBox(context, 0, 9, out), expected, 1e-12);
  EXPECT_EQ(out.upper_touches, 5);
  EXPECT_EQ(out.lower_touches, 5);
  // Even bars close at 101 and have their high on the top edge of 101.5; the highs of odd bars
  // stop at 99.5, below the zone that starts at 101.05.
  EXPECT_EQ(out.upper_touch_bars, (std::vector<int>{0, 2, 4, 6, 8}));

  struct Row {
    const char* name;
    double average_range;
    int min_touches;
    int min_crossings;
    double max_drift;
    bool is_box;
  };
  // Each rejected row sets one limit just past what the box has: six touches against five, ten
  // crossings against nine, a drift of 0.18 against 0.1818. In the first row the zone becomes 10,
  // wider than the box itself, so all ten bars count as touches.
  const Row rows[] = {
      {"the zone widens to half the true range: every bar touches both sides", 20.0, 2, 2, 0.85, true},
      {"six touches needed a side", 0.0, 6, 2, 0.85, false},
      {"ten crossings needed", 0.0, 2, 10, 0.85, false},
      {"drift above the limit", 0.0, 2, 2, 0.18, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row keeps one row's limits from leaking into the next.
    BoxSearchContext changed = context;
    changed.average_range = row.average_range;
    changed.min_touches = row.min_touches;
    changed.min_crossings = row.min_crossings;
    changed.max_drift = row.max_drift;
    OscBoxResult box;
    // A score of zero or more means a box was found; a negative one means the range was refused.
    EXPECT_EQ(DetectOscillationBox(changed, 0, 9, box) >= 0, row.is_box);
    if (row.is_box && row.average_range > 0) {
      EXPECT_EQ(box.upper_touches, 10);
    }
  }
}

// The break needs a close beyond 2 % of the height past the box.
TEST(OscBoxRules, BreakMarginIsTwoPercentOfTheHeight) {
  struct Row {
    const char* name;
    double beyond;  // the last close past the top, as a share of the height
    int state;
  };
  const Row rows[] = {{"1 percent stays inside", 0.01, 0}, {"3 percent breaks up", 0.03, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bars bars = Oscillation(60, 2.0);
    const OscBoxResult inside = script::OSC_BOX(bars.high, bars.low, bars.close).value();
    ASSERT_TRUE(inside.valid);
    // Only the close moves. The box edges come from highs and lows, so top and height stay as
    // measured in the first call. At a height of about 4.8 the margin is 0.096: 1 percent adds
    // 0.048 and stays inside, 3 percent adds 0.144 and breaks.
    bars.close.back() = inside.top + row.beyond * inside.height;
    const OscBoxResult box = script::OSC_BOX(bars.high, bars.low, bars.close).value();
    ASSERT_TRUE(box.valid);
    ASSERT_EQ(box.end_idx, 59);
    EXPECT_EQ(box.state, row.state);
    // The breaking bar is here the last bar of the box itself, whereas in the test with an extra
    // bar it was the one after the box.
    EXPECT_EQ(box.break_idx, row.state == 0 ? -1 : 59);
  }
}

}  // namespace
}  // namespace quorvel::indicators
