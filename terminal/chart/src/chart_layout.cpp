// Zoom, pane rectangles, visible range, price range and sub-pane scales.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chart/kline_charts.h"
#include "chart_paint_support.h"

namespace quorvel::chart {
namespace {

// slot is the distance from one bar's left edge to the next and body the width drawn in it: {6, 5}
// leaves one empty pixel between bodies, {3, 3} none.
struct ZoomStep {
  float slot;
  float body;
};
// Read at m_zoomLevel - 1, so the number of entries has to agree with the upper limit of 11 tested
// in ApplyZoomLevel.
constexpr ZoomStep kZoomTable[] = {{1, 1}, {2, 1},  {3, 3},  {4, 3},   {5, 3},  {6, 5},
                                   {7, 5}, {10, 7}, {15, 9}, {23, 15}, {39, 27}};

// Whole slots that fit, less the bars kept free at the right: 800 px at a slot of 6 with 5 pad
// bars gives 133 - 5 = 128. The floor of 1 holds for a pane narrower than its padding, so the
// visible span is not empty. slot_width must be above 0.
int VisibleCount(int pane_width, float slot_width, int pad_bars) {
  return std::max(1, static_cast<int>(pane_width / slot_width) - pad_bars);
}

// Range of `series` over [first, last]; returns false when nothing was scanned.
template <typename Accept>
void ScanRange(const std::vector<double>& series, int first, int last, double& max, double& min,
               Accept accept) {
  // max and min are widened, not reset. The caller seeds them, and finding the seeds unchanged is
  // how it learns that no value was accepted.
  for (int idx = std::max(first, 0); idx <= last; ++idx) {
    if (idx >= static_cast<int>(series.size())) break;
    const double v = series[idx];
    if (!accept(v)) continue;
    // With NaN as second argument std::max and std::min return the first, so a NaN that passes
    // `accept` changes nothing.
    max = std::max(max, v);
    min = std::min(min, v);
  }
}

// Checks the upper end only; callers start at max(first, 0). Used as a loop condition, it ends the
// scan with the shortest of the three lines.
bool AllThree(const std::array<std::vector<double>, 3>& lines, int idx) {
  return idx < static_cast<int>(lines[0].size()) && idx < static_cast<int>(lines[1].size()) &&
         idx < static_cast<int>(lines[2].size());
}

}  // namespace

// Sets only the widths. The visible count and the bar window depend on them and have to be worked
// out again by the caller, as ZoomStep does.
void ChartLayout::ApplyZoomLevel() {
  if (m_zoomLevel >= 1 && m_zoomLevel <= 11) {
    m_slotWidth = kZoomTable[m_zoomLevel - 1].slot;
    m_bodyWidth = kZoomTable[m_zoomLevel - 1].body;
  } else {
    m_slotWidth = 6;
    m_bodyWidth = 5;
  }
}

// Zooms around the right edge: the last visible bar stays and the first one moves. With bar 499
// last, going from 100 to 150 visible bars moves the first from 400 to 350.
void CKLineCharts::ZoomStep(bool zoom_in) {
  if (m_bars.empty()) return;
  m_zoomLevel = zoom_in ? std::min(m_zoomLevel + 1, m_zoomMax) : std::max(m_zoomLevel - 1, m_zoomMin);
  ApplyZoomLevel();
  m_visibleBars = VisibleCount(m_mainPaneW, m_slotWidth, m_rightPadBars);
  m_firstVisible = std::max(0, m_lastVisible - m_visibleBars + 1);
  // Near the start of the data the first bar stops at 0, so the window grows to the right instead:
  // last 50 with 150 visible bars becomes 0..149.
  m_lastVisible = m_firstVisible + m_visibleBars - 1;
  // That can run past the data, in which case the window is set against the last bar; with fewer
  // bars than fit, it starts at 0.
  if (m_lastVisible >= m_barCount) {
    m_lastVisible = m_barCount - 1;
    m_firstVisible = std::max(0, m_barCount - m_visibleBars);
  }
  // Comes after the window is final, because the price range and the sub-pane scales are taken
  // from the visible bars.
  RecalcLayout();
  Repaint();
}

// Moves the window by `bars` (negative towards lower indices) and keeps its width at the ends.
// With 500 bars and 100 visible, moving from 390 by 20 stops at 400..499.
void CKLineCharts::PanBars(int bars) {
  const int count = static_cast<int>(m_bars.size());
  if (count == 0 || bars == 0) return;
  const int span = std::max(1, std::min(m_visibleBars, count));
  int first = std::clamp(m_firstVisible + bars, 0, std::max(0, count - span));
  m_firstVisible = first;
  m_lastVisible = std::min(first + span - 1, count - 1);
  RecalcLayout();
  Repaint();
}

// Turns the control's rectangle into pane rectangles, then fits the bar window to the pane's
// width, then recomputes the ranges. The order matters: the visible count needs m_mainPaneW, and
// RecalcLayout needs both the window and the indicator mask that LayoutSubPanes rebuilds.
void CKLineCharts::LayoutForPaint(const zov::uikit::RECT& rc) {
  const int left = rc.left, top = rc.top, right = rc.right, bottom = rc.bottom;
  // Stored as x, y, width and height, whereas rc holds edges.
  m_ctrlRect = {left, top, right - left, bottom - top};
  m_infoBoxAbs = {left + m_infoBoxRect[0], top + m_infoBoxRect[1], m_infoBoxRect[2] - m_infoBoxRect[0],
                  m_infoBoxRect[3] - m_infoBoxRect[1]};
  // Runs once, so a height set later survives. The sub-panes get 38.2% of the control, 382 of 1000
  // px; the height is saved even when no pane is open, so that LayoutSubPanes can bring it back
  // for the first one opened.
  if (!m_subHeightInited) {
    const int h = static_cast<int>((bottom - top) * 0.382);
    m_subPaneHeight = m_savedSubPaneHeight = h;
    if (m_subPaneList.empty() || (m_subIndicators & kSubNone) != 0) m_subPaneHeight = 0;
    m_subHeightInited = true;
  }
  m_subAreaTop = bottom - m_subPaneHeight;
  m_mainPaneX = left + m_marginLeft;
  m_mainPaneY = top + m_marginTop;
  m_mainPaneW = right - m_marginRight - m_marginLeft - left;
  m_mainPaneH = bottom - top - m_subPaneHeight - m_marginTop - 5;
  m_subAreaX = m_mainPaneX;
  m_subAreaY = m_subAreaTop + m_marginTop;
  m_subAreaW = m_mainPaneW;
  m_subAreaH = m_subPaneHeight - m_marginTop - m_marginBottom;
  LayoutSubPanes();
  m_visibleBars = VisibleCount(m_mainPaneW, m_slotWidth, m_rightPadBars);
  const int count = static_cast<int>(m_bars.size());
  const int span = m_lastVisible - m_firstVisible + 1;
  // Too many bars for the pane: the right edge stays and bars leave at the left.
  if (span > m_visibleBars) {
    m_firstVisible = std::max(0, m_lastVisible - m_visibleBars + 1);
  } else if (count > 0 && span < m_visibleBars) {
    // A window shorter than the pane can hold is set against the newest bar: with 500 bars, room
    // for 120 and a window of 100..199, it becomes 380..499.
    m_lastVisible = count - 1;
    m_firstVisible = std::max(0, count - m_visibleBars);
  }
  if (right - left > 0 && bottom - top > 0) RecalcLayout();
}

// Brings the pane list in line with m_maiActive, derives the mask from the list, and divides the
// sub-area's height among the panes. It also changes m_subPaneHeight when the list becomes empty
// or stops being so.
void CKLineCharts::LayoutSubPanes() {
  auto formula = std::find(m_subPaneList.begin(), m_subPaneList.end(), static_cast<int>(kSubFormula));
  if (m_maiActive) {
    // The formula pane is added only while fewer than five panes are open; `formula` is not used
    // after the list changes, as either change can invalidate it.
    if (formula == m_subPaneList.end() && m_subPaneList.size() < 5) m_subPaneList.push_back(kSubFormula);
  } else if (formula != m_subPaneList.end()) {
    m_subPaneList.erase(formula);
  }
  // The list is the source and the mask follows it. RecalcScales reads the mask, so a pane missing
  // here gets no new scale.
  m_subIndicators = 0;
  for (int code : m_subPaneList) m_subIndicators |= static_cast<uint32_t>(code);
  if (m_subPaneList.empty()) {
    // Closing the last pane remembers the height, and the next pane opened gets it back. The test
    // for 0 keeps a repeated call with no panes from overwriting the saved height.
    if (m_subPaneHeight != 0) m_savedSubPaneHeight = m_subPaneHeight;
    m_subPaneHeight = 0;
  } else if (m_subPaneHeight == 0) {
    m_subPaneHeight = m_savedSubPaneHeight;
  }
  m_subPaneRects.clear();
  const int n = static_cast<int>(m_subPaneList.size());
  if (n == 0) return;
  // Equal heights after the gaps are taken off: three panes in 200 px with gaps of 4 get (200 - 8)
  // / 3 = 64. Each gets at least 30, even where the panes together then exceed the area.
  const int a = std::max(m_subAreaH - (n - 1) * m_subPaneGap, 30 * n) / n;
  for (int idx = 0; idx < n; ++idx) {
    m_subPaneRects.push_back({m_subAreaX, m_subAreaY + idx * (a + m_subPaneGap), m_subAreaW, a});
  }
}

// Old sizes are read before SetPos changes them. A move without a change of size needs no new
// window and returns early.
void CKLineCharts::SetChartWindowPos(const zov::uikit::RECT& rect) {
  const int old_w = GetWidth();
  const int old_h = GetHeight();
  SetPos(rect, true);
  if (rect.Width() == old_w && rect.Height() == old_h) return;
  if (m_bars.empty() || m_slotWidth <= 0.5f) return;
  const int w = rect.Width() - m_marginRight - m_marginLeft;
  if (w > 0) {
    const int v = VisibleCount(w, m_slotWidth, m_rightPadBars);
    m_visibleBars = v;
    const int span = m_lastVisible - m_firstVisible + 1;
    const bool last_in_view = m_lastVisible == static_cast<int>(m_bars.size()) - 1;
    // A narrower chart drops bars at the left. A wider one takes in more bars at the left only if
    // the newest bar was in view, so growing the window here does not shift a panned chart.
    if (v < span || (v > span && last_in_view)) m_firstVisible = std::max(0, m_lastVisible - v + 1);
  }
  Repaint();
}

// Left edge of a bar's body, unrounded. With the pane at 10, a slot of 6 and first visible bar
// 400, bar 403 sits at 10 + 6 * 3 = 28. Bars before the first give an x left of the pane.
double ChartLayout::BarX(int index) const {
  return m_mainPaneX + static_cast<double>(m_slotWidth) * (index - m_firstVisible);
}

// Centre of the body, not of the slot: a body of 5 in a slot of 6 adds 2.5, not 3.
double ChartLayout::BarCentreX(int index) const {
  return BarX(index) + m_bodyWidth * 0.5;
}

// For single values. A loop over many should build one ValueRows and reuse it, as the band and dot
// painters do.
int ChartLayout::ValueToY(double value, double min, double max, int y, int height) {
  return ValueRows(min, max, y, height)(value);
}

// Depends on the range RecalcLayout last set, so results from before and after a recalculation
// must not be mixed.
int ChartLayout::PriceToY(double price) const {
  return ValueToY(price, m_priceMin, m_priceMax, m_mainPaneY, m_mainPaneH);
}

namespace {

// The largest and the smallest value above 0 among n values (high stays at
// 0 and low at infinity when none is); NaN counts as none.
void ScanPositiveExtremes(const double* values, int n, double* high, double* low) {
  // Shared by both loops: the vector loop goes in pairs and leaves at most one value, which the
  // scalar loop finishes. Without SSE2 the scalar loop takes them all.
  int i = 0;
#if defined(__SSE2__)
  __m128d hi = _mm_setzero_pd(), lo = _mm_set1_pd(std::numeric_limits<double>::infinity());
  const __m128d zero = _mm_setzero_pd();
  for (; i + 2 <= n; i += 2) {
    // An unaligned load, since the caller passes a pointer to the first visible value, which may
    // sit at an odd index.
    const __m128d v = _mm_loadu_pd(values + i);
    // max(v, hi) keeps hi where v is NaN or not above it; only values above 0 reach lo.
    hi = _mm_max_pd(v, hi);
    const __m128d positive = _mm_cmpgt_pd(v, zero);
    // A lane that is not above 0 is replaced by lo itself, so the minimum there cannot change:
    // values (5, -1) with lo (7, 7) become (5, 7).
    lo = _mm_min_pd(_mm_or_pd(_mm_and_pd(positive, v), _mm_andnot_pd(positive, lo)), lo);
  }
  double h[2], l[2];
  _mm_storeu_pd(h, hi);
  _mm_storeu_pd(l, lo);
  *high = std::max(h[0], h[1]);
  *low = std::min(l[0], l[1]);
#else
  *high = 0;
  *low = std::numeric_limits<double>::infinity();
#endif
  for (; i < n; ++i) {
    const double v = values[i];
    if (v > *high) *high = v;
    if (v > 0 && v < *low) *low = v;
  }
}

// Exact comparison works because `value` was taken from this same array. Returns n when it is
// absent.
int FirstIndexOf(const double* values, int n, double value) {
  int i = 0;
  while (i < n && values[i] != value) ++i;
  return i;
}

// An overlay line with what it widens: 1 high, 2 low, 3 both.
struct Counted {
  // Borrowed from the chart, so a Counted must not outlive a change to the series it points at.
  const std::vector<double>* series;
  int counts;
};

// The overlay lines that widen the price range under the overlays `ov`.
std::vector<Counted> PriceRangeLines(const CKLineCharts& c, uint32_t ov) {
  std::vector<Counted> lines;
  if (ov & (kOverlayMa | kOverlayMa2 | kOverlayEma)) {
    for (int line = 0; line < 4; ++line) {
      // The average overlays share m_maSeries 0 to 3. With several of the bits set, the visibility
      // flags of MA win, then MA2, then EMA.
      bool visible = (ov & kOverlayMa)    ? c.m_maParams.maLines[line].visible
                     : (ov & kOverlayMa2) ? c.m_maParams.ma2Lines[line].visible
                                          : c.m_maParams.emaLines[line].visible;
      if (visible) lines.push_back({&c.m_maSeries[line], 3});
    }
  }
  if (ov & kOverlayEma) {
    if (c.m_maParams.emaLines[4].visible) lines.push_back({&c.m_emaSeries5, 3});
    if (c.m_maParams.emaLines[5].visible) lines.push_back({&c.m_emaSeries6, 3});
  }
  if (ov & kOverlayMa2) {
    if (c.m_maParams.ma2Lines[4].visible) lines.push_back({&c.m_maSeries[4], 3});
    if (c.m_maParams.ma2Lines[5].visible) lines.push_back({&c.m_maSeries[5], 3});
  }
  if ((ov & kOverlayBoll) && !c.m_bollUpper.empty() && !c.m_bollLower.empty()) {
    // The band's upper edge can only raise the range and its lower edge only lower it; the middle
    // line may do both.
    if (c.m_maParams.bollUpperVisible) lines.push_back({&c.m_bollUpper, 1});
    if (c.m_maParams.bollLowerVisible) lines.push_back({&c.m_bollLower, 2});
    if (c.m_maParams.bollMidVisible) lines.push_back({&c.m_bollMid, 3});
  }
  if (ov & kOverlaySar) lines.push_back({&c.m_sarSeries, 3});
  if (ov & kOverlayGmma) {
    for (auto& line : c.m_gmmaSeries) lines.push_back({&line, 3});
  }
  if ((c.m_periodIndex == 1 || c.m_periodIndex == 2) && (ov & 0x7)) {
    for (int line = 4; line < 8; ++line) lines.push_back({&c.m_maSeries[line], 3});
  }
  if ((c.m_periodIndex == 3 || c.m_periodIndex == 4) && (ov & 0x7)) lines.push_back({&c.m_maSeries[6], 3});
  return lines;
}

}  // namespace

// Finds the visible price range, with the bars where its extremes lie, then rescales the
// sub-panes. Bars are read first. Overlay lines are then scanned one by one if the visible highs
// and lows are all positive, or else everything is walked again bar by bar.
void CKLineCharts::RecalcLayout() {
  const int count = static_cast<int>(m_bars.size());
  if (count == 0) {
    // Without bars a range of 0 to 1 stands in, and the sub-pane scales keep their former values.
    m_priceMax = 1.0;
    m_priceMin = 0.0;
    return;
  }
  const int last = std::max(0, std::min(m_lastVisible, count - 1));
  const int first = std::min(std::max(m_firstVisible, 0), last);
  // -1 stands for "no price yet"; take_bar tests for a negative extreme to accept the first bar.
  m_priceMax = m_priceMin = -1;
  m_highIndex = m_lowIndex = 0;
  constexpr uint32_t kPriceOverlays =
      kOverlayEma | kOverlayMa | kOverlayBoll | kOverlayMa2 | kOverlaySar | kOverlayTurtle | kOverlayGmma;
  const uint32_t ov = m_mainOverlays;
  const bool overlays = (ov & kPriceOverlays) != 0;
  // Must precede PriceRangeLines, which tests series for emptiness and keeps pointers to them. A
  // length other than the bar count shows that the averages are stale.
  if (overlays && m_maSeries[0].size() != static_cast<size_t>(count)) RecalcIndicators();

  std::vector<Counted> lines;
  if (overlays) lines = PriceRangeLines(*this, ov);
  auto raise = [&](double v, int n) {
    if (v > m_priceMax) {
      m_priceMax = v;
      m_highIndex = n;
    }
  };
  auto lower = [&](double v, int n) {
    if (v < m_priceMin) {
      m_priceMin = v;
      m_lowIndex = n;
    }
  };
  // A bar's high and low; one at or below 0 takes the place of any extreme before it.
  auto take_bar = [&](int idx) {
    // Counted from the first visible bar, not from the start of the data; the mark painters
    // multiply it by the slot width directly.
    const int n = idx - first;
    const KLineBar& bar = m_bars[idx];
    if (m_priceMax < 0 || bar.high > m_priceMax) {
      m_priceMax = bar.high;
      m_highIndex = n;
    }
    if (m_priceMin < 0 || bar.low < m_priceMin) {
      m_priceMin = bar.low;
      m_lowIndex = n;
    }
    return bar.high > 0 && bar.low > 0;
  };
  bool positive = true;  // every visible high and low above 0
  // take_bar stands on the left of && so that it runs for each bar; the other way round, the first
  // non-positive bar would end the scan.
  for (int idx = first; idx <= last; ++idx) positive = take_bar(idx) && positive;
  if (!overlays) {
    RecalcScales();
    return;
  }
  if (positive) {
    // Line by line: each extreme with the first bar that reaches it, which is
    // what the walk bar by bar (below) finds.
    auto raise_first = [&](double v, int n) {
      // On equal values the earlier bar wins: a high of 105 at bar 12 and a line reaching 105 at
      // bar 7 give index 7.
      if (v > m_priceMax || (v == m_priceMax && n < m_highIndex)) {
        m_priceMax = v;
        m_highIndex = n;
      }
    };
    auto lower_first = [&](double v, int n) {
      if (v < m_priceMin || (v == m_priceMin && n < m_lowIndex)) {
        m_priceMin = v;
        m_lowIndex = n;
      }
    };
    for (const auto& line : lines) {
      const double* values = line.series->data();
      const int end = std::min(last, static_cast<int>(line.series->size()) - 1);
      // The series ends before the window starts, so there is nothing to scan and the count below
      // would not be positive.
      if (end < first) continue;
      // The line's own extremes over its positive values, then the first bar holding each.
      double high = 0, low = std::numeric_limits<double>::infinity();
      ScanPositiveExtremes(values + first, end - first + 1, &high, &low);
      if ((line.counts & 1) && high > 0)
        raise_first(high, FirstIndexOf(values + first, end - first + 1, high));
      if ((line.counts & 2) && low < std::numeric_limits<double>::infinity())
        lower_first(low, FirstIndexOf(values + first, end - first + 1, low));
    }
    if (ov & kOverlayTurtle) {
      for (int pair = 0; pair < 3; ++pair) {
        const auto& up = m_turtleSeries[pair * 2];
        const auto& low = m_turtleSeries[pair * 2 + 1];
        const int end = std::min(last, static_cast<int>(up.size()) - 1);
        for (int idx = first; idx <= end; ++idx) {
          // A pair's lower line counts only where its upper one is positive, which is why these
          // channels are not in `lines`.
          if (!(up[idx] > 0)) continue;
          raise_first(up[idx], idx - first);
          if (idx < static_cast<int>(low.size()) && low[idx] > 0) lower_first(low[idx], idx - first);
        }
      }
    }
    RecalcScales();
    return;
  }
  // Bar by bar, as the bars' own extremes depend on what came before.
  m_priceMax = m_priceMin = -1;
  m_highIndex = m_lowIndex = 0;
  for (int idx = first; idx <= last; ++idx) {
    const int n = idx - first;
    take_bar(idx);
    // The bar goes before its lines and the comparisons are strict, so on a tie the value met
    // first keeps its index.
    for (const auto& line : lines) {
      if (idx >= static_cast<int>(line.series->size())) continue;
      const double v = (*line.series)[idx];
      if (!(v > 0)) continue;
      if (line.counts & 1) raise(v, n);
      if (line.counts & 2) lower(v, n);
    }
    if (ov & kOverlayTurtle) {
      for (int pair = 0; pair < 3; ++pair) {
        const auto& up = m_turtleSeries[pair * 2];
        const auto& low = m_turtleSeries[pair * 2 + 1];
        if (idx < static_cast<int>(up.size()) && up[idx] > 0) {
          raise(up[idx], n);
          if (idx < static_cast<int>(low.size()) && low[idx] > 0) lower(low[idx], n);
        }
      }
    }
  }
  RecalcScales();
}

namespace {

// A flat range has no height to scale by, so it is opened on both sides: 50 and 50 widened by 1
// become 51 and 49. Other ranges stay as they are.
void Widen(double& max, double& min, double by) {
  if (max == min) {
    max += by;
    min -= by;
  }
}

// Volume, MACD, RSI, KDJ, OBV and CCI panes over the visible bars [first, last].
void ScaleFirstSubPanes(CKLineCharts& c, uint32_t sub, int first, int last) {
  auto any = [](double) { return true; };
  if ((sub & kSubVol) && !c.m_volumes.empty()) {
    // Only the visible part: panning and zooming stay flat in the bar count.
    int64_t m = 0;
    const int last_vol = std::min(last, static_cast<int>(c.m_volumes.size()) - 1);
    for (int idx = std::max(first, 0); idx <= last_vol; ++idx) {
      m = std::max(m, c.m_volumes[idx]);
      if (idx < static_cast<int>(c.m_volumeMa.size()) && c.m_volumeMa[idx] > 0) {
        // Rounded up so that the average fits under an integer maximum: 1000.2 counts as 1001.
        m = std::max(m, static_cast<int64_t>(std::ceil(c.m_volumeMa[idx])));
      }
    }
    c.m_volumeMax = m;
  }
  if ((sub & kSubMacd) && !c.m_macdSeries[0].empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    for (int idx = std::max(first, 0); idx <= last && AllThree(c.m_macdSeries, idx); ++idx) {
      for (const auto& line : c.m_macdSeries) {
        max = std::max(max, line[idx]);
        min = std::min(min, line[idx]);
      }
    }
    if (min < max) {
      c.m_macdMax = max;
      c.m_macdMin = min;
    } else {
      // A scan that found nothing leaves min above max; it becomes 0 and 0, which Widen then opens
      // to 0.01 and -0.01.
      c.m_macdMax = c.m_macdMin = 0;
    }
    Widen(c.m_macdMax, c.m_macdMin, 0.01);
  }
  if ((sub & kSubRsi) && !c.m_rsiSeries.empty()) {
    // Seeds at the opposite ends, so that values of 40 and 60 give just that range. Zeros are
    // skipped, and untouched seeds become the full 0 to 100.
    double max = 0, min = 100;
    ScanRange(c.m_rsiSeries, first, last, max, min, [](double v) { return v != 0; });
    if (max == 0 && min == 100) {
      max = 100;
      min = 0;
    }
    c.m_rsiMax = max;
    c.m_rsiMin = min;
  }
  if ((sub & kSubKdj) && !c.m_kdjSeries[0].empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    for (int idx = std::max(first, 0); idx <= last && AllThree(c.m_kdjSeries, idx); ++idx) {
      for (const auto& line : c.m_kdjSeries) {
        max = std::max(max, line[idx]);
        min = std::min(min, line[idx]);
      }
    }
    if (min > max) {
      max = 100;
      min = 0;
    }
    c.m_kdjMax = max;
    c.m_kdjMin = min;
  }
  if ((sub & kSubObv) && !c.m_obvSeries.empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    ScanRange(c.m_obvSeries, first, last, max, min, any);
    // Entries of this average before index 19 are left out of the range.
    ScanRange(c.m_obvMaSeries, std::max(first, 19), last, max, min, any);
    Widen(max, min, 1);
    c.m_obvMax = max;
    c.m_obvMin = min;
  }
  if ((sub & kSubCci) && !c.m_cciSeries.empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    ScanRange(c.m_cciSeries, first, last, max, min, any);
    Widen(max, min, 1);
    c.m_cciMax = max;
    c.m_cciMin = min;
  }
}

// Trade count, delta, ATR, ADX, SKDJ, WR and HMM panes over the visible bars [first, last].
void ScaleLaterSubPanes(CKLineCharts& c, uint32_t sub, int first, int last) {
  auto finite = [](double v) { return std::isfinite(v); };
  if (sub & kSubTcnt) c.ComputeTradeCountMax();
  if ((sub & kSubDelta) && !c.m_deltaSeries[0].empty()) {
    // The first series gets a range symmetric about 0: deltas of 30 and -80 give 80 and -80, and
    // at least 1 either way. The second series has its own range in entries 2 and 3.
    double w = 0;
    double cmax = -DBL_MAX, cmin = DBL_MAX;
    bool seen = false;
    for (int idx = std::max(first, 0); idx <= last && idx < static_cast<int>(c.m_deltaSeries[0].size());
         ++idx) {
      w = std::max(w, std::fabs(c.m_deltaSeries[0][idx]));
      cmax = std::max(cmax, c.m_deltaSeries[1][idx]);
      cmin = std::min(cmin, c.m_deltaSeries[1][idx]);
      seen = true;
    }
    w = std::max(w, 1.0);
    c.m_deltaRange[0] = w;
    c.m_deltaRange[1] = -w;
    if (!seen) {
      cmax = 1;
      cmin = -1;
    } else {
      Widen(cmax, cmin, 1);
    }
    c.m_deltaRange[2] = cmax;
    c.m_deltaRange[3] = cmin;
  }
  if ((sub & kSubAtr) && (!c.m_atrAvgSeries.empty() || !c.m_trueRangeSeries.empty())) {
    double max = -DBL_MAX, min = DBL_MAX;
    // Zero is skipped here, while the ADX scan below accepts it. In both panes the two lines share
    // one scale.
    auto positive = [](double v) { return v > 0; };
    ScanRange(c.m_atrAvgSeries, first, last, max, min, positive);
    ScanRange(c.m_trueRangeSeries, first, last, max, min, positive);
    if (max == -DBL_MAX || min == DBL_MAX) {
      max = 1;
      min = 0;
    } else {
      Widen(max, min, 0.01);
    }
    c.m_atrMax = max;
    c.m_atrMin = min;
  }
  if ((sub & kSubAdx) && !c.m_adxSeries.empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    auto nonneg = [](double v) { return v >= 0; };
    ScanRange(c.m_adxSeries, first, last, max, min, nonneg);
    ScanRange(c.m_adxSignalSeries, first, last, max, min, nonneg);
    if (max == -DBL_MAX || min == DBL_MAX) {
      max = 100;
      min = 0;
    } else {
      Widen(max, min, 0.01);
    }
    c.m_adxMax = max;
    c.m_adxMin = min;
  }
  if ((sub & kSubSkdj) && !c.m_skdjSeries[0].empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    for (int idx = std::max(first, 0); idx <= last && AllThree(c.m_skdjSeries, idx); ++idx) {
      // A bar counts only if its three values are finite, so one missing value drops the whole bar
      // from the range.
      if (!std::isfinite(c.m_skdjSeries[0][idx]) || !std::isfinite(c.m_skdjSeries[1][idx]) ||
          !std::isfinite(c.m_skdjSeries[2][idx]))
        continue;
      for (const auto& line : c.m_skdjSeries) {
        max = std::max(max, line[idx]);
        min = std::min(min, line[idx]);
      }
    }
    if (max < min) {
      max = 100;
      min = 0;
    } else {
      Widen(max, min, 0.01);
    }
    c.m_skdjMax = max;
    c.m_skdjMin = min;
  }
  if ((sub & kSubWr) && !c.m_wrSeries.empty()) {
    double max = -DBL_MAX, min = DBL_MAX;
    ScanRange(c.m_wrSeries, first, last, max, min, finite);
    if (max < min) {
      max = 0;
      min = -100;
    } else {
      Widen(max, min, 0.01);
    }
    c.m_wrMax = max;
    c.m_wrMin = min;
  }
  if ((sub & kSubHmm) && !c.m_hmmProbSeries[0].empty()) {
    // These seeds are real limits, not placeholders: the scale covers at least 0 to 100 and grows
    // only for values outside it.
    double max = 100, min = 0;
    for (int line = 0; line < 3; ++line) ScanRange(c.m_hmmProbSeries[line], first, last, max, min, finite);
    Widen(max, min, 0.01);
    c.m_hmmMax = max;
    c.m_hmmMin = min;
  }
}

}  // namespace

// Passes the window unclamped, so the scans limit their own indices. Only panes in the mask are
// rescaled; the others keep their last scale.
void CKLineCharts::RecalcScales() {
  const int first = m_firstVisible;
  const int last = m_lastVisible;
  const uint32_t sub = m_subIndicators;
  ScaleFirstSubPanes(*this, sub, first, last);
  ScaleLaterSubPanes(*this, sub, first, last);
}

}  // namespace quorvel::chart
