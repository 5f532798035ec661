// Pane rectangles, visible range, zoom and scales.
#include <gtest/gtest.h>

#include "chart/kline_charts.h"
#include "chart_test_support.h"

namespace quorvel::chart {
namespace {

using zov::uikit::RECT;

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
  EXPECT_EQ(static_cast<int>(chart.BarX(chart.m_lastVisible)), 30 + 7 * 131);
}

TEST(ChartLayoutTest, ZoomStopsAtItsEnds) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", testing::WalkBars(50));
  chart.LayoutForPaint(RECT{0, 0, 1030, 600});
  chart.m_zoomLevel = 11;
  chart.ZoomStep(true);
  EXPECT_EQ(chart.m_zoomLevel, 11);
  EXPECT_FLOAT_EQ(chart.m_slotWidth, 39);
  chart.m_zoomLevel = 1;
  chart.ZoomStep(false);
  EXPECT_EQ(chart.m_zoomLevel, 1);
  EXPECT_FLOAT_EQ(chart.m_bodyWidth, 1);
}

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
  EXPECT_EQ(chart.m_subPaneRects[0].h, 78);
  EXPECT_EQ(chart.m_subPaneRects[1].y, chart.m_subPaneRects[0].y + 78 + 12);
}

TEST(ChartLayoutTest, PriceRangeFollowsVisibleBarsAndVisibleOverlays) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", {testing::MakeBar(60, 9.5, 10, 9, 9.8)});
  chart.RecalcLayout();
  EXPECT_DOUBLE_EQ(chart.m_priceMax, 10);
  EXPECT_DOUBLE_EQ(chart.m_priceMin, 9);
  EXPECT_EQ(chart.m_highIndex, 0);
  EXPECT_EQ(chart.m_lowIndex, 0);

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
  EXPECT_EQ(chart.PriceToY(11), chart.m_mainPaneY);
}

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
  EXPECT_EQ(CKLineCharts::ValueToY(5, 5, 5, 100, 50), 150);
}

TEST(ChartLayoutTest, WiderWindowKeepsTheNewestBarsInView) {
  CKLineCharts chart;
  chart.UpdateKLineData("a", testing::WalkBars(1000));
  chart.LayoutForPaint(RECT{0, 0, 630, 400});
  chart.PanBars(-300);
  EXPECT_LT(chart.m_lastVisible, 999);
  chart.SetChartWindowPos(RECT{0, 0, 1030, 400});
  chart.LayoutForPaint(RECT{0, 0, 1030, 400});
  EXPECT_EQ(chart.m_lastVisible - chart.m_firstVisible + 1, chart.m_visibleBars);
  EXPECT_EQ(chart.m_lastVisible, 999);
}

}  // namespace
}  // namespace quorvel::chart
