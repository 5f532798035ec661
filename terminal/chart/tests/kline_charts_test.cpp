// The chart object: defaults, periods, selections, linking and markers.
#include "chart/kline_charts.h"

#include <gtest/gtest.h>

#include "chart_test_support.h"

namespace quorvel::chart {
namespace {

using testing::MakeBar;

// Pins the state of a chart that has no data yet. At zoom level 6 a slot is 6 wide and its body 5,
// which leaves a gap of 1 between candles.
TEST(KLineChartsTest, NewChartDefaults) {
  CKLineCharts chart;
  chart.DoInit();
  EXPECT_EQ(chart.GetPeriodCode(), "1m");
  EXPECT_EQ(chart.m_zoomLevel, 6);
  EXPECT_FLOAT_EQ(chart.m_slotWidth, 6.0f);
  EXPECT_FLOAT_EQ(chart.m_bodyWidth, 5.0f);
  EXPECT_EQ(chart.m_visibleBars, 180);
  EXPECT_TRUE(chart.m_subPaneList.empty());
  EXPECT_DOUBLE_EQ(chart.m_lastPrice, -1.0);
  EXPECT_TRUE(chart.m_showExRights);
  EXPECT_FALSE(chart.m_markerTimesLocal);
  EXPECT_TRUE(chart.m_showMarkers[0] && chart.m_showMarkers[1]);
  EXPECT_FALSE(chart.m_showTrades[0]);
  EXPECT_TRUE(chart.m_showTrades[1]);
  EXPECT_NE(chart.m_formulaProgram, nullptr);
  EXPECT_EQ(chart.GetClass(), "StockChartsUI");
  // The interface name has to match in full: neither a shorter nor a longer spelling may return
  // the chart.
  EXPECT_EQ(chart.GetInterface("StockCharts"), &chart);
  EXPECT_NE(chart.GetInterface("StockChart"), &chart);
  EXPECT_NE(chart.GetInterface("StockChartsX"), &chart);
}

TEST(KLineChartsTest, CreationHelperKnowsTheTag) {
  // The caller owns the new control, hence the unique_ptr. A tag the helper does not know gives
  // null.
  std::unique_ptr<zov::uikit::CControlUI> made(CreateStockChartsControl("stockcharts"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClass(), "StockChartsUI");
  EXPECT_EQ(CreateStockChartsControl("Button"), nullptr);
}

// SetPeriod returns the new code at once, but the bar duration stays at 60 until ResetSymbol. For
// index 6 that means "1d" with 60 seconds first and 86400 after the reset. The indexes 14 and -1
// both end up as "1m".
TEST(KLineChartsTest, PeriodsSetTheDurationOnReset) {
  struct Case {
    int index;
    const char* code;
    int duration;
  };
  const Case cases[] = {{9, "1m", 60}, {6, "1d", 86400}, {1, "5m", 300},
                        {11, "5s", 5}, {14, "1m", 60},   {-1, "1m", 60}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.index);
    CKLineCharts chart;
    EXPECT_EQ(chart.SetPeriod(row.index), row.code);
    EXPECT_EQ(chart.m_barDurationSec, 60);
    chart.ResetSymbol("rb2505");
    EXPECT_EQ(chart.m_barDurationSec, row.duration);
  }
}

TEST(KLineChartsTest, ResetSymbolEmptiesBarsMarkersAndLinkedTime) {
  CKLineCharts chart;
  // Bars, a trade, an order marker and a linked time are put in first, so that the reset has
  // something to remove.
  chart.UpdateKLineData("a", testing::WalkBars(50));
  chart.AddTradeRecord(std::make_shared<ChartTradeRecord>());
  chart.SetOrderMarkers({std::make_shared<Py_StrategyOrder>()});
  chart.SetLinkedTimeSource(1'735'722'060);
  chart.ResetSymbol("b");
  EXPECT_TRUE(chart.m_bars.empty());
  EXPECT_TRUE(chart.m_tradeRecords.empty());
  EXPECT_TRUE(chart.m_orderMarkers.empty());
  EXPECT_TRUE(chart.m_orderMarkerBars.empty());
  EXPECT_EQ(chart.m_firstVisible, 0);
  // First 0 with last -1 is the empty range: a loop from first to last does not run at all.
  EXPECT_EQ(chart.m_lastVisible, -1);
  EXPECT_EQ(chart.m_linkedTimeSource, 0);
  EXPECT_TRUE(chart.m_ticksOnly);
}

TEST(KLineChartsTest, SubIndicatorToggles) {
  {
    SCOPED_TRACE("MACD twice");
    CKLineCharts chart;
    // When the last sub pane is switched off, its height of 180 moves to m_savedSubPaneHeight and
    // the current height becomes 0.
    chart.m_subPaneHeight = 180;
    chart.ToggleSubIndicator(kSubMacd);
    chart.ToggleSubIndicator(kSubMacd);
    EXPECT_TRUE(chart.m_subPaneList.empty());
    EXPECT_EQ(chart.m_subIndicators, 0u);
    EXPECT_EQ(chart.m_subPaneHeight, 0);
    EXPECT_EQ(chart.m_savedSubPaneHeight, 180);
  }
  {
    SCOPED_TRACE("multi-bit keeps five in the fixed order");
    CKLineCharts chart;
    // Six flags in one call: the list takes five in its fixed order, not in the order written
    // here, and CCI is left out.
    chart.ToggleSubIndicator(kSubVol | kSubKdj | kSubRsi | kSubMacd | kSubObv | kSubCci);
    EXPECT_EQ(chart.m_subPaneList, (std::vector<int>{kSubVol, kSubMacd, kSubRsi, kSubKdj, kSubObv}));
    // The list is full, so a further indicator does not make it longer.
    chart.ToggleSubIndicator(kSubAtr);
    EXPECT_EQ(chart.m_subPaneList.size(), 5u);
    // Taking one out closes the gap and keeps the order of the rest.
    chart.ToggleSubIndicator(kSubRsi);
    EXPECT_EQ(chart.m_subPaneList, (std::vector<int>{kSubVol, kSubMacd, kSubKdj, kSubObv}));
  }
  {
    SCOPED_TRACE("none recomputes nothing");
    CKLineCharts chart;
    chart.UpdateKLineData("a", testing::WalkBars(60));
    chart.ToggleSubIndicator(kSubMacd);
    ASSERT_FALSE(chart.m_macdSeries[0].empty());
    // The series is emptied by hand as a probe: a recompute could fill it again, so finding it
    // empty below shows that kSubNone just clears the selection.
    chart.m_macdSeries[0].clear();
    chart.ToggleSubIndicator(kSubNone);
    EXPECT_EQ(chart.m_subIndicators, kSubNone);
    EXPECT_TRUE(chart.m_subPaneList.empty());
    EXPECT_TRUE(chart.m_macdSeries[0].empty());
  }
}

// A call with several flags acts on them as a group. MA is on, so MA and BOLL together switch off,
// and BOLL is not turned on; with neither on, the same call switches on both.
TEST(KLineChartsTest, MainToggleSwitchesAllOffWhenAnyIsOn) {
  CKLineCharts chart;
  chart.ToggleMainIndicator(kOverlayMa);
  chart.ToggleMainIndicator(kOverlayMa | kOverlayBoll);
  EXPECT_EQ(chart.m_mainOverlays, 0u);
  chart.ToggleMainIndicator(kOverlayMa | kOverlayBoll);
  EXPECT_EQ(chart.m_mainOverlays, kOverlayMa | kOverlayBoll);
}

// The count is held between 0 and 10, so -4 becomes 0 and 40 becomes 10. The format puts a literal
// 0 before the digits: 3 gives .03f and 10 gives .010f.
TEST(KLineChartsTest, PriceDecimalsClampAndFormat) {
  CKLineCharts chart;
  chart.SetPriceDecimals(3);
  EXPECT_EQ(chart.m_priceFormat, L"{:.03f}");
  chart.SetPriceDecimals(-4);
  EXPECT_EQ(chart.m_priceDecimals, 0);
  chart.SetPriceDecimals(40);
  EXPECT_EQ(chart.m_priceDecimals, 10);
  EXPECT_EQ(chart.m_priceFormat, L"{:.010f}");
}

TEST(KLineChartsTest, LinkedCursorPicksTheNearestBar) {
  CKLineCharts chart;
  chart.UpdateKLineData(
      "a", {MakeBar(1000, 1, 2, 0.5, 1), MakeBar(1060, 1, 2, 0.5, 1), MakeBar(1120, 1, 2, 0.5, 1)});
  struct Case {
    int64_t time;
    int index;
  };
  // 1030 is 30 away from both 1000 and 1060, and the tie goes to the earlier bar; 1031 is nearer
  // to 1060. Times before the first or after the last bar take the bar at that end.
  const Case cases[] = {{1030, 0}, {1031, 1}, {10, 0}, {5000, 2}};
  for (const auto& row : cases) {
    chart.ShowLinkedCursorAt(row.time);
    EXPECT_EQ(chart.m_cursorIndex, row.index) << row.time;
    // Bit 0x40 is set while the linked cursor shows, and hiding it clears the bit.
    EXPECT_NE(chart.m_crossFlags & 0x40, 0u);
  }
  chart.HideLinkedCursor();
  EXPECT_EQ(chart.m_crossFlags & 0x40, 0u);
}

TEST(KLineChartsTest, LinkedTimeWindowSpansTheVisibleSlots) {
  CKLineCharts chart;
  chart.m_visibleBars = 50;
  const auto bars = testing::WalkBars(500);
  chart.UpdateKLineData("a", bars);
  // Bar 200 does not go to the left edge: of the 50 slots, 20 lie before it, so the window runs
  // from 180 to 229.
  chart.SetLinkedTimeSource(bars[200].time);
  chart.ScrollToLinkedTime();
  EXPECT_EQ(chart.m_firstVisible, 180);
  EXPECT_EQ(chart.m_lastVisible - chart.m_firstVisible + 1, 50);
  // Loading the same bars again must not move the window.
  chart.UpdateKLineData("a", bars);
  EXPECT_EQ(chart.m_firstVisible, 180);
  EXPECT_EQ(chart.m_lastVisible, 229);
}

TEST(KLineChartsTest, OrderPriceLinesAndMarkers) {
  CKLineCharts chart;
  // A second 'B' line replaces the first, so one line at 11 is left. 'X' is neither side and adds
  // nothing to either list.
  chart.SetOrderPriceLine('B', 10, 1, 10);
  chart.SetOrderPriceLine('B', 11, 2, 10);
  chart.SetOrderPriceLine('X', 12, 3, 10);
  ASSERT_EQ(chart.m_buyOrderLines.size(), 1u);
  EXPECT_DOUBLE_EQ(chart.m_buyOrderLines[0].price, 11);
  EXPECT_TRUE(chart.m_sellOrderLines.empty());

  chart.UpdateKLineData("a", {MakeBar(1000, 1, 2, 0.5, 1), MakeBar(1060, 1, 2, 0.5, 1)});
  auto live = std::make_shared<Py_StrategyOrder>();
  // 1050 lies between the bars at 1000 and 1060 and is placed on the second, index 1.
  live->timestamp = 1050;
  auto cancelled = std::make_shared<Py_StrategyOrder>();
  cancelled->status = 5;
  chart.SetOrderMarkers({live, cancelled, nullptr});
  // The result stays parallel to the orders passed in: the order with status 5 and the null
  // pointer keep their places with -1.
  EXPECT_EQ(chart.m_orderMarkerBars, (std::vector<int>{1, -1, -1}));
}

}  // namespace
}  // namespace quorvel::chart
