/*
 * Feeds short price series to the wave tracker and checks the signal, the leg prices and the bar
 * indexes after each step. One tracker carries its state from step to step, so the order of prices
 * decides the result. The one-call analysis is compared with a tracker stepped by hand over the
 * same series.
 */
#include "strategy/wave_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::strategy {
namespace {

// Works on the caller's tracker, so its final state can be inspected after the signals are
// collected.
std::vector<int32_t> Signals(WaveKeyPointTracker& tracker, const std::vector<double>& prices) {
  std::vector<int32_t> signals;
  for (const double price : prices) signals.push_back(tracker.step(price).signal);
  return signals;
}

TEST(WaveTracker, BreaksAndRetracementOfAnUpwardLeg) {
  WaveKeyPointTracker tracker;
  const WaveState& first = tracker.step(10.0);
  EXPECT_TRUE(tracker.initialized());
  EXPECT_EQ(tracker.size(), 1);
  EXPECT_EQ(first.type, RangeBound);
  EXPECT_EQ(first.a_price, 0);

  EXPECT_EQ(tracker.step(11.0).signal, BreakWaveAHighest);
  // a_price is still 0 here although a_offset is already 10 percent, measured from the first price
  // 10.
  EXPECT_EQ(tracker.state().a_price, 0);
  EXPECT_EQ(tracker.state().b_price, 11);
  EXPECT_DOUBLE_EQ(tracker.state().a_offset, 10.0);

  const WaveState& retrace = tracker.step(10.5);
  EXPECT_EQ(retrace.signal, BreakWaveBLowest);
  EXPECT_NEAR(retrace.b_offset, -0.5 / 11 * 100, 1e-9);
  EXPECT_EQ(retrace.c_price, 10.5);
  EXPECT_EQ(retrace.d_price, 10.5);
  EXPECT_EQ(retrace.c, 2);
  EXPECT_EQ(retrace.d, 2);

  const WaveState& extend = tracker.step(12.0);
  EXPECT_EQ(extend.signal, BreakWaveAHighest);
  EXPECT_EQ(extend.b_price, 12);
  EXPECT_DOUBLE_EQ(extend.a_offset, 20.0);  // from the low anchor 10
  // The new high moves b, c and d to bar 3, which discards the retracement at bar 2, while a stays
  // on bar 0, the low that the leg started from.
  EXPECT_EQ(extend.a, 0);
  EXPECT_EQ(extend.b, 3);
  EXPECT_EQ(extend.c, 3);
  EXPECT_EQ(extend.d, 3);
}

TEST(WaveTracker, SignalSequences) {
  struct Row {
    const char* name;
    std::vector<double> prices;
    std::vector<int32_t> signals;
  };
  // In the second row 10.8 rises above the retracement low 10.5 and gives 3, then 10.7 lies
  // between the two and gives 7. The fourth row mirrors an up leg with signals 4, 5 and 6.
  const Row rows[] = {
      {"up leg, retrace, new high", {10, 11, 10.5, 12}, {0, 1, 2, 1}},
      {"C leg extends, then stays inside", {10, 11, 10.5, 10.8, 10.7}, {0, 1, 2, 3, 7}},
      {"reversal down", {10, 11, 9}, {0, 1, 4}},
      {"down leg, bounce, new low", {10, 9, 9.5, 9.2, 8}, {0, 4, 5, 6, 4}},
      {"equal prices raise nothing", {10, 10, 10}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WaveKeyPointTracker tracker;
    EXPECT_EQ(Signals(tracker, row.prices), row.signals);
  }
}

TEST(WaveTracker, CLegAndReversalDetails) {
  WaveKeyPointTracker tracker;
  Signals(tracker, {10, 11, 10.5, 10.8});
  EXPECT_EQ(tracker.state().d_price, 10.8);
  EXPECT_EQ(tracker.state().d, 3);
  EXPECT_EQ(tracker.state().c, 2);
  // The rebound is measured from the retracement low: 0.3 on 10.5 is about 2.86 percent.
  EXPECT_NEAR(tracker.state().c_offset, 0.3 / 10.5 * 100, 1e-9);

  WaveKeyPointTracker down;
  Signals(down, {10, 11, 9});
  EXPECT_EQ(down.state().type, DownwardTrend);
  // 9 falls below the starting low 10, so the leg turns and its anchor becomes the high 11 at bar
  // 1, giving about -18.2 percent.
  EXPECT_EQ(down.state().a_price, 11);
  EXPECT_EQ(down.state().a, 1);
  EXPECT_NEAR(down.state().a_offset, (9.0 - 11.0) / 11.0 * 100, 1e-9);
}

TEST(WaveTracker, ConstructionResetAndNaN) {
  WaveKeyPointTracker negative(-0.5, 0);
  // A negative threshold is raised to 0.
  EXPECT_EQ(negative.reversal_threshold(), 0);
  WaveKeyPointTracker tracker(0.01);
  Signals(tracker, {10, 11});
  tracker.reset();
  EXPECT_FALSE(tracker.initialized());
  EXPECT_EQ(tracker.size(), 0);
  // reset() drops the bars and the state but keeps the threshold given at construction.
  EXPECT_EQ(tracker.reversal_threshold(), 0.01);
  tracker.step(20);
  EXPECT_EQ(tracker.state().type, RangeBound);

  WaveKeyPointTracker nan_inside;
  Signals(nan_inside, {10, 11});
  // Comparisons with NaN are false, so no break is found: the bar is counted, and the high stays
  // at 11.
  EXPECT_EQ(nan_inside.step(std::numeric_limits<double>::quiet_NaN()).signal, UpwardTrendRangeBound);
  EXPECT_EQ(nan_inside.size(), 3);
  EXPECT_EQ(nan_inside.state().b_price, 11);
}

TEST(WaveTracker, ZeroAnchorGivesNoPercent) {
  WaveKeyPointTracker tracker;
  tracker.step(0.0);
  const WaveState& up = tracker.step(1.0);
  EXPECT_EQ(up.signal, BreakWaveAHighest);
  // A percentage of a zero anchor cannot be formed, so the offset stays 0 while the plain amount
  // is still 1.
  EXPECT_EQ(up.a_offset, 0);
  EXPECT_EQ(up.a_amount, 1);
}

TEST(WaveTracker, OneCallAnalysis) {
  const WaveState empty = EWT({});
  EXPECT_EQ(WaveStateText(empty),
            "TJW(type=0,signal=0,a_offset=0,b_offset=0,c_offset=0,a_price=0,b_price=0,c_price=0,d_price=0,"
            "a=0,b=0,c=0,d=0)");
  const std::vector<double> prices = {10, 11, 10.5, 12, 11.2, 13, 9};
  WaveKeyPointTracker tracker;
  for (const double price : prices) tracker.step(price, 99);
  const WaveState whole = EWT(prices);
  // The texts agree despite different times because WaveStateText prints no time fields; a_time is
  // therefore compared on its own below.
  EXPECT_EQ(WaveStateText(whole), WaveStateText(tracker.state()));
  EXPECT_EQ(whole.a_time, 0);
  EXPECT_EQ(tracker.state().a_time, 99);
}

}  // namespace
}  // namespace quorvel::strategy
