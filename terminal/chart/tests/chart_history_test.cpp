// History merge, live ticks, the volume split and the repaint throttle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "chart/kline_charts.h"
#include "chart_test_support.h"
#include "zov/testing/log_capture.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::chart {
namespace {

using testing::MakeBar;
using testing::WallTime;

// Slots are half-open and named by their end, so a time exactly on a boundary belongs to the slot
// that starts there: 09:30:00 with period 300 gives 09:35, and 09:34:59 gives 09:35 too. Day and
// week periods return the midnight at the start of the day instead.
TEST(AlignTimeToPeriodTest, SlotEnds) {
  struct Case {
    const char* name;
    int64_t time;
    int period;
    int64_t expected;
  };
  const int64_t day = WallTime(2025, 3, 3);
  // Seconds in 2040 no longer fit a signed 32-bit integer, so these rows fail if any step of the
  // alignment narrows the time.
  const int64_t day2040 = WallTime(2040, 3, 5);
  const Case cases[] = {
      {"on the boundary opens the next slot", day + 9 * 3600 + 30 * 60, 300, day + 9 * 3600 + 35 * 60},
      {"inside the slot", day + 9 * 3600 + 34 * 60 + 59, 300, day + 9 * 3600 + 35 * 60},
      {"next boundary", day + 9 * 3600 + 35 * 60, 300, day + 9 * 3600 + 40 * 60},
      {"late evening ends at midnight", day + 23 * 3600 + 58 * 60, 300, day + 86400},
      {"one minute", day + 9 * 3600 + 30 * 60 + 59, 60, day + 9 * 3600 + 31 * 60},
      {"day period gives the day start", day + 50000, 86400, day},
      {"week period gives the day start", day + 50000, 604800, day},
      {"after 2038", day2040 + 9 * 3600 + 30 * 60, 300, day2040 + 9 * 3600 + 35 * 60},
      {"after 2038, day", day2040 + 100, 86400, day2040},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(AlignTimeToPeriod(row.time, row.period), row.expected) << row.name;
  }
}

// In each row buy and sell add up to the tick's volume, whatever the counters say. With deltas (3,
// 1), volume 6 leaves 2 to class; the price 11 is at the ask, so they join the buys: 3 + 2 = 5.
// Volume 2 is less than 3 + 1, so the deltas can't be taken as they are and the result is 1 and 1.
TEST(VolumeSplitterTest, CounterDeltasAndClassification) {
  struct Case {
    const char* name;
    int64_t volume;
    double price, bid, ask;
    int64_t buy, sell;
  };
  // Seeded at counters (10, 10); every row then moves them by (3, 1).
  const Case cases[] = {
      {"deltas match the volume", 4, 10, 9, 11, 3, 1},
      {"the rest is classed: at the ask", 6, 11, 10, 11, 5, 1},
      {"the deltas overshoot", 2, 10, 9, 11, 1, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The splitter remembers the last counters, so each row needs a new one; a shared one would
    // see deltas of 0 from the second row on.
    VolumeSplitter splitter;
    splitter.Split(0, 10, 9, 11, 10, 10);
    const auto [buy, sell] = splitter.Split(row.volume, row.price, row.bid, row.ask, 13, 11);
    EXPECT_EQ(buy, row.buy);
    EXPECT_EQ(sell, row.sell);
  }
  VolumeSplitter plain;
  EXPECT_EQ(plain.Classify(5, 10, 9, 10), (std::pair<int64_t, int64_t>{5, 0}));
  EXPECT_EQ(plain.Classify(5, 9, 9, 10), (std::pair<int64_t, int64_t>{0, 5}));
  VolumeSplitter undecided;
  // With no quotes and no earlier price there is no side to pick: the volume is halved and the odd
  // unit goes to the buys, 5 into 3 and 2.
  EXPECT_EQ(undecided.Classify(5, 9.5, 0, 0), (std::pair<int64_t, int64_t>{3, 2}));
  // Once a last price is known, the move from it decides when quotes are absent: 9 to 9.5 is a
  // rise, so all 4 count as bought.
  undecided.lastPrice = 9;
  EXPECT_EQ(undecided.Classify(4, 9.5, 0, 0), (std::pair<int64_t, int64_t>{4, 0}));
}

class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<zov::uikit::HeadlessHost>(clock_);
    zov::uikit::SetCurrentHost(host_.get());
  }
  // SetCurrentHost was given a raw pointer; it is cleared here because host_ is destroyed with the
  // fixture right after.
  void TearDown() override { zov::uikit::SetCurrentHost(nullptr); }

  // Declared before host_, which is built on it: members are destroyed in reverse order, so the
  // clock outlives the host.
  zov::ManualClock clock_;
  std::unique_ptr<zov::uikit::HeadlessHost> host_;
  const int64_t day_ = WallTime(2025, 3, 3);
};

// The two charts get the same first two ticks and differ only in how they were filled: one from a
// history reply, the other from ticks alone after ResetSymbol.
TEST_F(TickTest, HistoryModeIgnoresUnchangedVolumeTickOnlyModeMovesTheClose) {
  const int64_t t = day_ + 9 * 3600 + 30;
  CKLineCharts history;
  history.UpdateKLineData("a", {MakeBar(day_ + 9 * 3600 + 60, 10, 10, 10, 10)});
  history.UpdateRealtimeTick(t, 10.5, 100, 0, 0, 0, 0);
  history.UpdateRealtimeTick(t + 1, 11, 100, 0, 0, 0, 0);
  // The first tick sets the volume baseline to 100 and moves the close; the second brings the same
  // cumulative volume, so its price 11 is dropped.
  EXPECT_DOUBLE_EQ(history.m_bars.back().close, 10.5);

  CKLineCharts live;
  live.ResetSymbol("a");
  live.UpdateRealtimeTick(t, 10.5, 100, 0, 0, 0, 0);
  ASSERT_EQ(live.m_bars.size(), 1u);
  EXPECT_EQ(live.m_bars[0].time, day_ + 9 * 3600 + 60);
  EXPECT_EQ(live.m_bars[0].tradeCount, 1);
  // A first cumulative volume has nothing to be compared with. It becomes the baseline and adds
  // nothing to the bar, otherwise the whole day's turnover would land in one minute.
  EXPECT_EQ(live.m_bars[0].volume, 0);
  EXPECT_EQ(live.m_lastCumVolume, 100);
  live.UpdateRealtimeTick(t + 1, 11, 100, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(live.m_bars.back().close, 11);
  live.UpdateRealtimeTick(t + 2, 0, 120, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(live.m_lastTick.price, 11) << "a zero price changes nothing";
  live.UpdateRealtimeTick(t + 3, 11, 90, 0, 0, 0, 0);
  live.UpdateRealtimeTick(t + 4, 11, 95, 0, 0, 0, 0);
  // 90 is below the baseline of 100 and replaces it, then 95 adds 95 - 90 = 5. The result also
  // shows that the zero-price tick's 120 was ignored, as it would have added 20.
  EXPECT_EQ(live.m_bars.back().volume, 5) << "a falling cumulative volume restarts the baseline";
}

TEST_F(TickTest, DailyChartNeverGainsABarFromTicks) {
  CKLineCharts chart;
  chart.SetPeriod(6);
  chart.ResetSymbol("a");
  chart.UpdateKLineData("a", {MakeBar(day_, 10, 11, 9, 10)});
  // One tick at 10:00 on each of the next three days. They all fold into the single history bar,
  // whose close ends at 10 + 3 = 13.
  for (int idx = 1; idx <= 3; ++idx)
    chart.UpdateRealtimeTick(day_ + 86400 * idx + 36000, 10 + idx, 100 * idx, 0, 0, 0, 0);
  ASSERT_EQ(chart.m_bars.size(), 1u);
  EXPECT_DOUBLE_EQ(chart.m_bars[0].close, 13);
}

TEST_F(TickTest, SessionMapBucketsTicksAndFiltersHistory) {
  // Five-minute bars over 09:00-10:15 and 21:00-23:00, keyed by minute end.
  std::map<int, int> sessions;
  // Maps each minute end of a session to the end of its five-minute bar, both in seconds of the
  // day. From 540, minute 541 gives (1 + 4) / 5 = 1 slot and so 545, as does 545 itself; 546 gives
  // 550.
  auto add_session = [&](int from_min, int to_min) {
    for (int m = from_min + 1; m <= to_min; ++m)
      sessions[(m * 60) % 86400] = ((from_min + ((m - from_min + 4) / 5) * 5) * 60) % 86400;
  };
  add_session(9 * 60, 10 * 60 + 15);
  // Runs up to minute 1440, where the modulo turns both the key and the bar end into 0.
  add_session(21 * 60, 24 * 60);
  CKLineCharts chart;
  chart.SetPeriod(1);
  chart.ResetSymbol("rb");
  // The sessions must be in place before the history arrives, since they decide which of its bars
  // are kept.
  chart.SetTradingSessions(300, sessions);
  zov::testing::LogCapture log;
  chart.UpdateKLineData(
      "rb", {MakeBar(day_ + 9 * 3600 + 300, 10, 11, 9, 10), MakeBar(day_ + 9 * 3600 + 420, 10, 11, 9, 10),
             MakeBar(day_ + 9 * 3600 + 600, 10, 11, 9, 10, 50)});
  // The bars end at 09:05, 09:07 and 09:10. No session bar ends at 09:07, so that one is skipped
  // and logged.
  EXPECT_EQ(chart.m_bars.size(), 2u);
  EXPECT_TRUE(log.Contains("[KLINE_HIST_DIAG] skip_invalid_end"));
  EXPECT_TRUE(log.Contains("kept=2 skipped_invalid_end=1"));

  chart.UpdateRealtimeTick(day_ + 9 * 3600 + 610, 10.2, 100, 0, 0, 0, 0);
  chart.UpdateRealtimeTick(day_ + 9 * 3600 + 615, 10.3, 110, 0, 0, 0, 0);
  ASSERT_EQ(chart.m_bars.size(), 3u);
  // 09:10:10 lies in the minute that ends at 09:11, which the map assigns to the bar ending at
  // 09:15, 900 seconds after nine.
  EXPECT_EQ(chart.m_bars.back().time, day_ + 9 * 3600 + 900);
  EXPECT_EQ(chart.m_bars.back().volume, 10);

  // Outside the sessions: no bar changes, the baseline moves.
  chart.UpdateRealtimeTick(day_ + 12 * 3600, 10.4, 130, 0, 0, 0, 0);
  EXPECT_EQ(chart.m_bars.size(), 3u);
  // With the baseline left at 110, the next tick inside a session, at 140, would count 30 instead
  // of 10.
  EXPECT_EQ(chart.m_lastCumVolume, 130);

  // 23:58 belongs to the bar that ends at midnight, keyed 0.
  chart.UpdateRealtimeTick(day_ + 23 * 3600 + 58 * 60, 10.5, 140, 0, 0, 0, 0);
  // A mapped end of 0 has to be read as the coming midnight; taken as the same day's it would put
  // the bar before all others.
  EXPECT_EQ(chart.m_bars.back().time, day_ + 86400);
}

TEST_F(TickTest, LateTickFoldsIntoItsOwnBar) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", {MakeBar(day_ + 60, 10, 11, 9, 10, 5), MakeBar(day_ + 120, 10, 11, 9, 10, 5),
                              MakeBar(day_ + 180, 10, 11, 9, 10.5, 5)});
  // Belongs to the newest bar, ending at 180. It sets the baseline to 100, so the late tick at 104
  // carries a volume of 4.
  chart.UpdateRealtimeTick(day_ + 150, 10.6, 100, 0, 0, 0, 0);
  chart.UpdateRealtimeTick(day_ + 30, 12, 104, 0, 0, 0, 0);
  ASSERT_EQ(chart.m_bars.size(), 3u);
  EXPECT_DOUBLE_EQ(chart.m_bars[0].high, 12);
  // m_highs repeats the highs beside m_bars, so a fold into an old bar has to update both.
  EXPECT_DOUBLE_EQ(chart.m_highs[0], 12);
  EXPECT_EQ(chart.m_bars[0].volume, 9);
  EXPECT_DOUBLE_EQ(chart.m_bars[0].close, 10) << "a late tick moves no close";
  EXPECT_DOUBLE_EQ(chart.m_bars[2].close, 10.6);
  // No bar of that time: only the baseline moves.
  chart.UpdateRealtimeTick(day_ - 3000, 13, 110, 0, 0, 0, 0);
  EXPECT_EQ(chart.m_bars.size(), 3u);
  EXPECT_EQ(chart.m_lastCumVolume, 110);
  EXPECT_DOUBLE_EQ(chart.m_bars[0].high, 12);
}

// The bar list, the time map and the price arrays must agree on which duplicate won; an array
// filled before the merge would still hold 10 as the second close or have a third entry.
TEST_F(TickTest, DuplicatedHistoryTimeKeepsTheLaterBarEverywhere) {
  CKLineCharts chart;
  chart.SetPeriod(1);
  chart.ResetSymbol("a");
  zov::testing::LogCapture log;
  chart.UpdateKLineData("a", {MakeBar(day_ + 300, 10, 11, 9, 10), MakeBar(day_ + 600, 10, 11, 9, 10),
                              MakeBar(day_ + 600, 10, 12, 9, 11.5)});
  ASSERT_EQ(chart.m_bars.size(), 2u);
  EXPECT_EQ(chart.m_barMap.size(), 2u);
  EXPECT_DOUBLE_EQ(chart.m_bars[1].close, 11.5);
  EXPECT_DOUBLE_EQ(chart.m_closes[1], 11.5);
  EXPECT_DOUBLE_EQ(chart.m_highs[1], 12);
  EXPECT_TRUE(log.Contains("[KLINE_HIST_DIAG] map_overwrite"));
}

// A reply may hold bars no chart can draw; they leave at the series, once
// told, and the others keep a finite scale.
TEST_F(TickTest, UndrawableBarsAreDroppedWithOneWarning) {
  std::vector<KLineBar> bars = testing::WalkBars(225);
  bars[10].close = std::nan("");
  bars[100].high = std::numeric_limits<double>::infinity();
  bars[200].low = -3000;
  bars[150].open = 0;  // one bar at open = low = 0 once took the scale down to 0
  bars[150].low = 0;
  CKLineCharts chart;
  zov::testing::LogCapture log;
  chart.UpdateKLineData("rb2505", bars);
  // Works out the price scale and the layout for a given rectangle without a window.
  chart.LayoutForPaint(zov::uikit::RECT{0, 0, 1030, 600});
  // 225 bars less the four spoiled above. The warning below carries that count once, not one line
  // per bar.
  ASSERT_EQ(chart.m_bars.size(), 221u);
  EXPECT_EQ(log.Count("根无法绘制"), 1u);
  EXPECT_TRUE(log.Contains("[warning] K线数据中有 4 根无法绘制"));
  double lowest = std::numeric_limits<double>::infinity();
  for (const KLineBar& bar : chart.m_bars) lowest = std::min(lowest, bar.low);
  EXPECT_GT(chart.m_priceMin, lowest * 0.9) << "the scale sits on the real prices";
  EXPECT_TRUE(std::isfinite(chart.m_priceMax));
  EXPECT_TRUE(std::isfinite(chart.m_priceMin));
  EXPECT_LT(chart.m_priceMin, chart.m_priceMax);
  const std::string dump = testing::FullDump(chart);
  std::istringstream lines(dump);
  int bodies = 0;
  std::set<std::string> tops;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("bar idx=", 0) != 0) continue;
    ++bodies;
    const auto at = line.find("body_top=");
    tops.insert(line.substr(at, line.find(' ', at) - at));
  }
  EXPECT_EQ(bodies, 221);
  // A distorted scale squeezes the bodies onto a few heights, so the number of distinct tops tells
  // a real layout from a collapsed one.
  EXPECT_GT(tops.size(), 20u) << "bodies spread over the pane, not drawn at one y";
  EXPECT_EQ(dump.find("nan"), std::string::npos);
  EXPECT_EQ(dump.find("inf"), std::string::npos);

  struct Row {
    const char* name;
    KLineBar bar;
  };
  const int64_t t = day_ + 9 * 3600;
  // MakeBar takes time, open, high, low, close and an optional volume. The limits on time are part
  // of the rule as well: the first day of 2100 is already too late.
  const Row rows[] = {
      {"high below low", MakeBar(t, 10, 9, 11, 10)},
      {"negative price", MakeBar(t, -1, 11, 9, 10)},
      {"open = low = 0", MakeBar(t, 0, 11, 0, 10)},
      {"all zero", MakeBar(t, 0, 0, 0, 0)},
      {"close above high", MakeBar(t, 10, 11, 9, 12)},
      {"close below low", MakeBar(t, 10, 11, 9, 8)},
      {"open above high", MakeBar(t, 12, 11, 9, 10)},
      {"open below low", MakeBar(t, 8, 11, 9, 10)},
      {"negative volume", MakeBar(t, 10, 11, 9, 10, -5)},
      {"negative time", MakeBar(-1, 10, 11, 9, 10)},
      {"9999-12-31", MakeBar(253402214400, 10, 11, 9, 10)},
      {"2100", MakeBar(testing::WallTime(2100, 1, 1), 10, 11, 9, 10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zov::testing::LogCapture one;
    CKLineCharts single;
    // The good bar one minute earlier shows that only the bad one is dropped and not the whole
    // reply.
    single.UpdateKLineData("a", {MakeBar(t - 60, 10, 11, 9, 10), row.bar});
    EXPECT_EQ(single.m_bars.size(), 1u);
    EXPECT_EQ(one.Count("根无法绘制"), 1u);
  }
  // Nothing drawable: an empty chart, not lines at the edge of the pane.
  CKLineCharts none;
  none.UpdateKLineData("a", {MakeBar(t, std::nan(""), 11, 9, 10), MakeBar(t + 60, 10, 9, 11, 10)});
  EXPECT_TRUE(none.m_bars.empty());
  // -1 marks an empty visible range, as index 0 would name a bar that isn't there.
  EXPECT_EQ(none.m_lastVisible, -1);
}

TEST_F(TickTest, ShuffledRepeatedBarsEnterInTimeOrder) {
  const std::vector<KLineBar> walk = testing::WalkBars(154);
  std::vector<KLineBar> reply = walk;
  reply.insert(reply.end(), walk.begin(), walk.end());
  // A fixed seed keeps the order the same from run to run. Both copies of a bar are equal, so it
  // doesn't matter which one survives.
  std::mt19937 shuffle(76);
  std::shuffle(reply.begin(), reply.end(), shuffle);
  CKLineCharts chart;
  chart.m_visibleBars = 200;
  chart.UpdateKLineData("a", reply);
  ASSERT_EQ(chart.m_bars.size(), 154u);
  for (size_t idx = 0; idx < walk.size(); ++idx) {
    EXPECT_EQ(chart.m_bars[idx].time, walk[idx].time) << idx;
    EXPECT_DOUBLE_EQ(chart.m_closes[idx], walk[idx].close) << idx;
  }
  EXPECT_EQ(chart.m_barMap.size(), 154u);
}

TEST_F(TickTest, TickOnlyRepaintsAtMostEvery80Ms) {
  CKLineCharts chart;
  chart.ResetSymbol("a");
  // Taken after ResetSymbol, so that a repaint caused by the reset isn't counted.
  const int before = chart.m_repaintCount;
  const int64_t t = day_ + 9 * 3600;
  chart.UpdateRealtimeTick(t, 10, 100, 0, 0, 0, 0);
  clock_.Advance(30);
  chart.UpdateRealtimeTick(t + 1, 10.1, 101, 0, 0, 0, 0);
  clock_.Advance(60);
  chart.UpdateRealtimeTick(t + 2, 10.2, 102, 0, 0, 0, 0);
  // The ticks arrive at 0, 30 and 90 ms on the host clock: the first paints, the second falls
  // within 80 ms of it, the third paints again. Their own times are a second apart, so a throttle
  // that used those would give 3.
  EXPECT_EQ(chart.m_repaintCount - before, 2);
  EXPECT_DOUBLE_EQ(chart.m_bars.back().close, 10.2) << "throttled ticks still fold";
}

}  // namespace
}  // namespace quorvel::chart
