// Pane rectangles, visible range, zoom and scales.
#include <gtest/gtest.h>

#include "chart/kline_charts.h"
#include "chart_test_support.h"

namespace quorvel::chart {
namespace {

using zov::uikit::RECT;

// Bar counts are whole slots: the range ends on the newest bar, index 399, and starts at 400 - 154
// = 246. One zoom step widens the slots, so the same pane holds 132 bars and the start moves to
// 268 while the end stays put.
TEST(ChartLayoutTest, PaneRectanglesAndSlotCount) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", testing::WalkBars(400));
  chart.LayoutForPaint(RECT{0, 0, 1030, 600});
  EXPECT_EQ(chart.m_mainPaneW, 940);
  EXPECT_EQ(chart.m_mainPaneH, 565);
  EXPECT_EQ(chart.m_visibleBars, 154);
  EXPECT_EQ(chart.m_lastVisible, 399);
  EXPECT_EQ(chart.m_firstVisible, 400 - 154);

  chart.ZoomStep(true);
  EXPECT_EQ(chart.m_zoomLevel, 7);
  EXPECT_EQ(chart.m_visibleBars, 132);
  EXPECT_EQ(chart.m_lastVisible, 399);
  EXPECT_EQ(chart.m_firstVisible, 400 - 132);
  // The first visible bar starts at x 30, and the newest lies 131 slots of 7 pixels further right,
  // at 947.
  EXPECT_EQ(static_cast<int>(chart.BarX(chart.m_lastVisible)), 30 + 7 * 131);
}

TEST(ChartLayoutTest, ZoomStopsAtItsEnds) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", testing::WalkBars(50));
  chart.LayoutForPaint(RECT{0, 0, 1030, 600});
  // The level is written straight to the field, so the slot and body widths still belong to the
  // old level. A step that cannot move the level must still bring them into line, which the width
  // checks below rely on.
  chart.m_zoomLevel = 11;
  chart.ZoomStep(true);
  EXPECT_EQ(chart.m_zoomLevel, 11);
  EXPECT_FLOAT_EQ(chart.m_slotWidth, 39);
  chart.m_zoomLevel = 1;
  chart.ZoomStep(false);
  EXPECT_EQ(chart.m_zoomLevel, 1);
  EXPECT_FLOAT_EQ(chart.m_bodyWidth, 1);
}

// The chart has no bars here, so the sub-pane area has to get its size from the window and the
// toggled panes alone.
TEST(ChartLayoutTest, FirstPaintSizesTheSubPaneArea) {
  CKLineCharts chart;
  chart.ToggleSubIndicator(kSubVol);
  chart.LayoutForPaint(RECT{0, 0, 1030, 600});
  EXPECT_EQ(chart.m_subPaneHeight, 229);
  ASSERT_EQ(chart.m_subPaneRects.size(), 1u);
  EXPECT_EQ(chart.m_subPaneRects[0].h, 169);
  chart.ToggleSubIndicator(kSubMacd);
  chart.LayoutForPaint(RECT{0, 0, 1030, 600});
  ASSERT_EQ(chart.m_subPaneRects.size(), 2u);
  // Two panes share the 169 pixels one pane had: less the 12-pixel gap, 157 / 2 gives 78 each in
  // whole pixels.
  EXPECT_EQ(chart.m_subPaneRects[0].h, 78);
  EXPECT_EQ(chart.m_subPaneRects[1].y, chart.m_subPaneRects[0].y + 78 + 12);
}

TEST(ChartLayoutTest, PriceRangeFollowsVisibleBarsAndVisibleOverlays) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", {testing::MakeBar(60, 9.5, 10, 9, 9.8)});
  chart.RecalcLayout();
  EXPECT_DOUBLE_EQ(chart.m_priceMax, 10);
  EXPECT_DOUBLE_EQ(chart.m_priceMin, 9);
  // Both indexes count from the first visible bar, not from the start of the series.
  EXPECT_EQ(chart.m_highIndex, 0);
  EXPECT_EQ(chart.m_lowIndex, 0);

  // Only the upper band remains visible: its 11 raises the maximum, while the hidden lower band's
  // 8 must leave the minimum at the bar's 9.
  chart.m_mainOverlays = kOverlayBoll;
  chart.m_maParams.bollMidVisible = false;
  chart.m_maParams.bollLowerVisible = false;
  chart.m_maSeries[0] = {9.5};  // one value per bar: no recompute from the layout
  chart.m_bollUpper = {11};
  chart.m_bollLower = {8};
  chart.m_bollMid = {9.5};
  chart.RecalcLayout();
  EXPECT_DOUBLE_EQ(chart.m_priceMax, 11);
  EXPECT_DOUBLE_EQ(chart.m_priceMin, 9);
  // The range's maximum maps to the pane's top row, with no margin added.
  EXPECT_EQ(chart.PriceToY(11), chart.m_mainPaneY);
}

// The visible extremes with the first bar reaching each, as a walk bar by bar
// over the highs, lows and drawn overlay values finds them: ties between
// lines and bars, values at or below 0, and a bar at or below 0.
TEST(ChartLayoutTest, ExtremesTakeTheFirstBarThatReachesThem) {
  struct Case {
    const char* name;
    bool zero_bar;  // one bar's low at 0
  };
  for (const Case& c : {Case{"positive bars", false}, Case{"a bar at 0", true}}) {
    SCOPED_TRACE(c.name);
    CKLineCharts chart;
    chart.UpdateKLineData("a", testing::WalkBars(300));
    // A history load drops a bar at 0; the layout still copes with one set in place.
    if (c.zero_bar) chart.m_bars[250].low = chart.m_lows[250] = 0;
    chart.m_mainOverlays = kOverlayMa | kOverlayBoll | kOverlayTurtle;
    // The overlay bits were set on the field, so the series are computed here; the writes below
    // index them by bar and must come after this, then be picked up by RecalcLayout.
    chart.RecalcIndicators();
    chart.LayoutForPaint(RECT{0, 0, 1030, 600});
    // With 300 bars and 154 visible, first is 146, so every offset planted below falls inside the
    // visible range.
    const int first = chart.m_firstVisible, last = chart.m_lastVisible;
    // Ties: a line reaching an extreme a bar already reached, earlier and later.
    chart.m_maSeries[1][size_t(first + 70)] = chart.m_bars[size_t(first + 90)].high + 3;
    chart.m_maSeries[2][size_t(first + 40)] = chart.m_bars[size_t(first + 90)].high + 3;
    // And one line reaching it twice: its first bar counts.
    chart.m_maSeries[3][size_t(first + 110)] = chart.m_bars[size_t(first + 90)].high + 3;
    chart.m_maSeries[3][size_t(first + 20)] = chart.m_bars[size_t(first + 90)].high + 3;
    chart.m_bollLower[size_t(first + 120)] = -1;  // not drawn, so not counted
    // Odd turtle series are lower lines. This 0.5 counts only because the upper line of its pair
    // is above 0 at the same bar.
    chart.m_turtleSeries[1][size_t(first + 10)] = 0.5;
    chart.RecalcLayout();

    // -1 means nothing found yet. A bar's low of 0 is therefore a real minimum and is not replaced
    // by the next bar.
    double max = -1, min = -1;
    int high = 0, low = 0;
    for (int i = first; i <= last; ++i) {
      const int n = i - first;
      const auto& bar = chart.m_bars[size_t(i)];
      if (max < 0 || bar.high > max) max = bar.high, high = n;
      if (min < 0 || bar.low < min) min = bar.low, low = n;
      // Strict comparisons keep the first bar on a tie. Values at or below 0 are skipped for
      // lines, though not for the bars themselves.
      auto both = [&](double v) {
        if (!(v > 0)) return;
        if (v > max) max = v, high = n;
        if (v < min) min = v, low = n;
      };
      for (int k = 0; k < 4; ++k) both(chart.m_maSeries[size_t(k)][size_t(i)]);
      // The upper band can only raise the maximum and the lower band only reduce the minimum; the
      // middle line is tested against both.
      if (chart.m_bollUpper[size_t(i)] > 0 && chart.m_bollUpper[size_t(i)] > max)
        max = chart.m_bollUpper[size_t(i)], high = n;
      if (chart.m_bollLower[size_t(i)] > 0 && chart.m_bollLower[size_t(i)] < min)
        min = chart.m_bollLower[size_t(i)], low = n;
      both(chart.m_bollMid[size_t(i)]);
      for (int pair = 0; pair < 3; ++pair) {
        const double up = chart.m_turtleSeries[size_t(pair * 2)][size_t(i)];
        const double down = chart.m_turtleSeries[size_t(pair * 2 + 1)][size_t(i)];
        if (!(up > 0)) continue;
        if (up > max) max = up, high = n;
        if (down > 0 && down < min) min = down, low = n;
      }
    }
    // Exact equality is right here because the extremes are picked from the inputs, not computed.
    EXPECT_EQ(chart.m_priceMax, max);
    EXPECT_EQ(chart.m_priceMin, min);
    EXPECT_EQ(chart.m_highIndex, high);
    EXPECT_EQ(chart.m_lowIndex, low);
    // Fixed answers keep the walk itself honest: the same high is planted at offsets 20, 40, 70
    // and 110, and 20 comes first.
    EXPECT_EQ(high, 20);
    // The zeroed low at bar 250 is offset 104 and beats the turtle line's 0.5 at offset 10.
    EXPECT_EQ(low, c.zero_bar ? 250 - first : 10);
  }
}

// A maximum equal to the minimum would make the value-to-pixel scaling divide by zero, so flat
// series get a widened range: 0.01 either side for MACD's zeros, 1 either side for OBV's 5000. RSI
// spans 0 to 100 even when its values are all 0.
TEST(ChartLayoutTest, FlatSeriesNeverGiveAZeroHeightRange) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", testing::WalkBars(30));
  chart.m_subIndicators = kSubMacd | kSubRsi | kSubObv;
  chart.m_macdSeries = {std::vector<double>(30, 0.0), std::vector<double>(30, 0.0),
                        std::vector<double>(30, 0.0)};
  chart.m_rsiSeries.assign(30, 0.0);
  chart.m_obvSeries.assign(30, 5000.0);
  chart.m_obvMaSeries.assign(30, 5000.0);
  chart.RecalcScales();
  EXPECT_DOUBLE_EQ(chart.m_macdMax, 0.01);
  EXPECT_DOUBLE_EQ(chart.m_macdMin, -0.01);
  EXPECT_DOUBLE_EQ(chart.m_rsiMax, 100);
  EXPECT_DOUBLE_EQ(chart.m_rsiMin, 0);
  EXPECT_DOUBLE_EQ(chart.m_obvMax, 5001);
  EXPECT_DOUBLE_EQ(chart.m_obvMin, 4999);
  // Called directly with an empty range, ValueToY falls back to the pane's bottom, 100 + 50.
  EXPECT_EQ(CKLineCharts::ValueToY(5, 5, 5, 100, 50), 150);
}

TEST(ChartLayoutTest, WiderWindowKeepsTheNewestBarsInView) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", testing::WalkBars(1000));
  chart.LayoutForPaint(RECT{0, 0, 630, 400});
  // Panning back first takes the newest bar out of view, so the final check shows that widening
  // returns to it rather than keeping the panned position.
  chart.PanBars(-300);
  EXPECT_LT(chart.m_lastVisible, 999);
  chart.SetChartWindowPos(RECT{0, 0, 1030, 400});
  chart.LayoutForPaint(RECT{0, 0, 1030, 400});
  // Both ends are inclusive, hence the + 1; the wider pane must be filled with bars, not merely
  // end on the newest.
  EXPECT_EQ(chart.m_lastVisible - chart.m_firstVisible + 1, chart.m_visibleBars);
  EXPECT_EQ(chart.m_lastVisible, 999);
}

}  // namespace
}  // namespace quorvel::chart
