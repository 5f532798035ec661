#include "indicators/osc_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel::indicators {
namespace {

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
  EXPECT_EQ(script::OSC_BOX(three, two, three).message(), "Input arrays must have the same size");
  EXPECT_EQ(script::OSC_BOX(SeriesArg(three, 2), three, three).message(), "Input arrays must be 1-dimensional");
}

TEST(OscBoxTest, FindsASidewaysRangeEndingAtTheLastBar) {
  const Bars bars = Oscillation(60, 2.0);
  const OscBoxResult box = script::OSC_BOX(bars.high, bars.low, bars.close).value();
  ASSERT_TRUE(box.valid);
  EXPECT_EQ(box.end_idx, 59);
  const auto first = bars.high.begin() + box.start_idx;
  const auto last = bars.high.begin() + box.end_idx + 1;
  EXPECT_EQ(box.top, *std::max_element(first, last));
  EXPECT_EQ(box.bottom, *std::min_element(bars.low.begin() + box.start_idx, bars.low.begin() + box.end_idx + 1));
  EXPECT_DOUBLE_EQ(box.height, box.top - box.bottom);
  EXPECT_DOUBLE_EQ(box.mid, (box.top + box.bottom) / 2.0);
  EXPECT_EQ(box.state, 0);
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
  EXPECT_EQ(ToString(box),
            "OscBox(state=BREAK_DOWN, top=12.5000, bottom=10.0000, mid=11.2500, height=2.5000, touches=[3,4], "
            "quality=0.813, range=[3,40])");
  box.state = 1;
  EXPECT_EQ(ToString(box).substr(0, 22), "OscBox(state=BREAK_UP,");
}

}  // namespace
}  // namespace quorvel::indicators
