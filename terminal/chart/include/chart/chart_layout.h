#pragma once
// The chart's layout layer: zoom, visible range, pane rectangles and every
// pane's scale, over the series.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chart/chart_series.h"

namespace quorvel::chart {

struct ChartRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ChartRect&) const = default;
};

// Where bars and prices go on screen; the painters and input read these.
class ChartLayout : public ChartSeries {
 public:
  void ApplyZoomLevel();
  double BarX(int index) const;        // slot start
  double BarCentreX(int index) const;  // candle centre line
  int PriceToY(double price) const;
  static int ValueToY(double value, double min, double max, int y, int height);
  void FollowLatestBar();
  // Bar index under a window x (clamped to the visible range); -1 without bars.
  int BarIndexAtX(int x) const;

  double m_priceMax = 0, m_priceMin = 0;
  double m_macdMax = 0, m_macdMin = 0;
  double m_kdjMax = 0, m_kdjMin = 0;
  double m_rsiMax = 100, m_rsiMin = 0;
  double m_obvMax = 0, m_obvMin = 0;
  double m_cciMax = 200, m_cciMin = -200;
  double m_atrMax = 0, m_atrMin = 0;
  double m_adxMax = 0, m_adxMin = 0;
  double m_skdjMax = 100, m_skdjMin = 0;
  double m_wrMax = 0, m_wrMin = -100;
  double m_hmmMax = 100, m_hmmMin = 0;
  std::array<double, 4> m_deltaRange = {1, -1, 1, -1};  // (max, min) of delta, then of cumulative delta
  double m_maiMax = 1, m_maiMin = 0;
  int64_t m_volumeMax = 0;
  int64_t m_tradeCountMax = 0;

  int m_barCount = 0;
  int m_visibleBars = 180;
  int m_firstVisible = 0, m_lastVisible = 0;
  int m_cursorIndex = 0;
  int m_zoomMin = 1, m_zoomMax = 11, m_zoomLevel = 6;
  float m_slotWidth = 6.0f, m_bodyWidth = 5.0f;
  int m_barStepPx = 3;
  int m_highIndex = 0, m_lowIndex = 0;

  int m_marginTop = 30, m_marginLeft = 30, m_marginRight = 60, m_marginBottom = 30;
  int m_rightPadBars = 2;
  int m_subPaneGap = 12;
  int m_subPaneHeight = 150;
  int m_savedSubPaneHeight = 150;
  bool m_subHeightInited = false;
  std::array<int, 4> m_infoBoxRect = {10, 50, 140, 250};
  ChartRect m_ctrlRect;
  int m_mainPaneX = 0, m_mainPaneY = 0, m_mainPaneW = 0, m_mainPaneH = 0;
  int m_subAreaTop = 0;
  int m_subAreaX = 0, m_subAreaY = 0, m_subAreaW = 0, m_subAreaH = 0;
  std::vector<ChartRect> m_subPaneRects;
  ChartRect m_infoBoxAbs;
};

}  // namespace quorvel::chart
