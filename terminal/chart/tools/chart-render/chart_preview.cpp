/*
 * Paints a chart's current state onto a surface, from back to front: background, main frame,
 * overlay lines, candles, then the sub panes. It computes no indicators and changes nothing in the
 * chart, so the layout, visible range, series and value ranges have to be up to date before the
 * call. Lines go through DrawSeries and bars are filled rectangles; both take their positions from
 * the chart's own mapping functions.
 */
#include "chart_preview.h"

#include <algorithm>
#include <cmath>

#include "app/theme_palette.h"
#include "zov/canvas/canvas.h"

namespace quorvel::chart::render {
namespace {

using zov::canvas::Canvas;
using zov::canvas::Color;
using zov::canvas::Paint;
using zov::canvas::PointF;
using zov::canvas::RectF;

// One drawing area with its value range. max comes before min here, while ValueToY takes min
// first, so watch the order in the brace initialisers.
struct Pane {
  int y, h;
  double max, min;
};

// One line over the visible bars; values that are not positive where the
// series has a warm-up of zeros are skipped.
void DrawSeries(Canvas& canvas, const CKLineCharts& c, const std::vector<double>& values, const Pane& pane,
                Color color, bool skip_zero) {
  // Holds the current unbroken stretch of the line. flush draws it if it has two points or more
  // and starts a new one, so a single point between two gaps is not drawn.
  std::vector<PointF> points;
  auto flush = [&]() {
    if (points.size() >= 2) canvas.DrawPolyline(points, Paint::Stroke(color, 1.0f, false));
    points.clear();
  };
  // Besides the visible range, the length of the series limits the loop: an indicator that is not
  // computed is empty and draws nothing.
  for (int idx = std::max(0, c.m_firstVisible); idx <= c.m_lastVisible && idx < static_cast<int>(values.size());
       ++idx) {
    const double v = values[idx];
    // A gap splits the line instead of being bridged. With skip_zero, the values 0, 0, 5, 6, NaN,
    // 7 give one line from 5 to 6; the 7 stands alone and is left out.
    if (!std::isfinite(v) || (skip_zero && v == 0)) {
      flush();
      continue;
    }
    points.push_back({static_cast<float>(c.BarCentreX(idx)),
                      static_cast<float>(CKLineCharts::ValueToY(v, pane.min, pane.max, pane.y, pane.h))});
  }
  // The last stretch has no gap after it to trigger the drawing.
  flush();
}

}  // namespace

void DrawChartPreview(const CKLineCharts& c, zov::canvas::Surface& surface) {
  const auto& palette = zov::app::CurrentThemePalette();
  Canvas canvas(surface);
  canvas.DrawColor(palette.chartBackground);
  const Paint frame = Paint::Stroke(palette.chartBorder, 1.0f, false);
  canvas.DrawRect(RectF{static_cast<float>(c.m_mainPaneX), static_cast<float>(c.m_mainPaneY),
                        static_cast<float>(c.m_mainPaneX + c.m_mainPaneW), static_cast<float>(c.m_mainPaneY + c.m_mainPaneH)},
                  frame);
  const Color lines[] = {palette.indicatorLine1, palette.indicatorLine2, palette.indicatorLine3,
                         palette.indicatorLine4, palette.indicatorLine5, palette.indicatorLine6};
  const Pane main{c.m_mainPaneY, c.m_mainPaneH, c.m_priceMax, c.m_priceMin};
  const uint32_t ov = c.m_mainOverlays;
  // The three overlays share m_maSeries, so its lines are drawn once even if more than one flag is
  // set. MA2 needs all six of them, the others four; EMA adds its own fifth and sixth line from
  // separate series.
  if (ov & (kOverlayEma | kOverlayMa | kOverlayMa2)) {
    const int count = (ov & kOverlayMa2) ? 6 : 4;
    for (int line = 0; line < count; ++line) DrawSeries(canvas, c, c.m_maSeries[line], main, lines[line % 6], true);
    if (ov & kOverlayEma) {
      DrawSeries(canvas, c, c.m_emaSeries5, main, lines[4], true);
      DrawSeries(canvas, c, c.m_emaSeries6, main, lines[5], true);
    }
  }
  if (ov & kOverlayBoll) {
    DrawSeries(canvas, c, c.m_bollUpper, main, lines[1], true);
    DrawSeries(canvas, c, c.m_bollMid, main, lines[0], true);
    DrawSeries(canvas, c, c.m_bollLower, main, lines[2], true);
  }
  if (ov & kOverlaySar) DrawSeries(canvas, c, c.m_sarSeries, main, lines[3], true);
  if (ov & kOverlayGmma) {
    // The first six lines share one colour and the last six another, so the two groups can be told
    // apart.
    for (int line = 0; line < 12; ++line) DrawSeries(canvas, c, c.m_gmmaSeries[line], main, lines[line < 6 ? 0 : 2], true);
  }
  if (ov & kOverlayTurtle) {
    // Dividing by 2 gives the colours 0, 0, 1, 1, 2, 2: the six lines are coloured in pairs.
    for (int line = 0; line < 6; ++line) DrawSeries(canvas, c, c.m_turtleSeries[line], main, lines[line / 2], true);
  }

  // Candles last, so that their colours stand where the dump says.
  for (int idx = std::max(0, c.m_firstVisible); idx <= c.m_lastVisible && idx < static_cast<int>(c.m_bars.size());
       ++idx) {
    const KLineBar& bar = c.m_bars[idx];
    // A bar that closes where it opened has a colour of its own here, unlike in the volume pane
    // below.
    const Color color = bar.close > bar.open ? palette.barRise : (bar.close < bar.open ? palette.barFall : palette.barFlat);
    // Going through int drops the fraction, so 10.7 becomes 10 and the edges lie on whole pixels.
    const float x = static_cast<float>(static_cast<int>(c.BarX(idx)));
    const float centre = static_cast<float>(static_cast<int>(c.BarCentreX(idx)));
    canvas.DrawLine(centre, static_cast<float>(c.PriceToY(bar.high)), centre, static_cast<float>(c.PriceToY(bar.low)),
                    Paint::Stroke(color, 1.0f, false));
    // Y grows downwards, so the higher of open and close gives the top edge, for rising and
    // falling bars alike.
    const int top = c.PriceToY(std::max(bar.open, bar.close));
    const int bottom = c.PriceToY(std::min(bar.open, bar.close));
    // The added 1 keeps a body visible when open equals close: top and bottom are then the same
    // row, and the rectangle is still one pixel high.
    canvas.DrawRect(RectF{x, static_cast<float>(top), x + c.m_bodyWidth, static_cast<float>(bottom + 1)},
                    Paint::Fill(color, false));
  }

  // Rectangles and indicators are matched by index; the loop ends with the shorter list, so an
  // indicator that has no rectangle yet is not drawn.
  for (size_t pane_idx = 0; pane_idx < c.m_subPaneRects.size() && pane_idx < c.m_subPaneList.size(); ++pane_idx) {
    const ChartRect& r = c.m_subPaneRects[pane_idx];
    canvas.DrawRect(RectF{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w),
                          static_cast<float>(r.y + r.h)},
                    frame);
    switch (static_cast<uint32_t>(c.m_subPaneList[pane_idx])) {
      case kSubVol: {
        // The range starts at 0, so the volume bars stand on the floor of the pane and their
        // heights can be compared.
        const Pane pane{r.y, r.h, static_cast<double>(c.m_volumeMax), 0};
        for (int idx = std::max(0, c.m_firstVisible); idx <= c.m_lastVisible && idx < static_cast<int>(c.m_bars.size());
             ++idx) {
          const KLineBar& bar = c.m_bars[idx];
          // An unchanged close counts as rising here; there is no flat colour for volume.
          const Color color = bar.close >= bar.open ? palette.barRise : palette.barFall;
          const float x = static_cast<float>(static_cast<int>(c.BarX(idx)));
          const int top = CKLineCharts::ValueToY(static_cast<double>(bar.volume), pane.min, pane.max, r.y, r.h);
          canvas.DrawRect(RectF{x, static_cast<float>(top), x + c.m_bodyWidth, static_cast<float>(r.y + r.h)},
                          Paint::Fill(color, false));
        }
        DrawSeries(canvas, c, c.m_volumeMa, pane, lines[0], true);
        break;
      }
      case kSubMacd: {
        const Pane pane{r.y, r.h, c.m_macdMax, c.m_macdMin};
        // Zero is a real value for MACD, whose lines cross it, so zeros are drawn and do not break
        // the line.
        DrawSeries(canvas, c, c.m_macdSeries[2], pane, lines[3], false);
        DrawSeries(canvas, c, c.m_macdSeries[0], pane, lines[0], false);
        DrawSeries(canvas, c, c.m_macdSeries[1], pane, lines[1], false);
        break;
      }
      case kSubRsi: DrawSeries(canvas, c, c.m_rsiSeries, {r.y, r.h, c.m_rsiMax, c.m_rsiMin}, lines[0], true); break;
      case kSubKdj:
        for (int line = 0; line < 3; ++line) {
          DrawSeries(canvas, c, c.m_kdjSeries[line], {r.y, r.h, c.m_kdjMax, c.m_kdjMin}, lines[line], false);
        }
        break;
      case kSubObv:
        DrawSeries(canvas, c, c.m_obvSeries, {r.y, r.h, c.m_obvMax, c.m_obvMin}, lines[0], false);
        // The average is drawn in the range of OBV itself, so the two lines can be compared; just
        // the average skips zeros.
        DrawSeries(canvas, c, c.m_obvMaSeries, {r.y, r.h, c.m_obvMax, c.m_obvMin}, lines[1], true);
        break;
      case kSubCci: DrawSeries(canvas, c, c.m_cciSeries, {r.y, r.h, c.m_cciMax, c.m_cciMin}, lines[0], false); break;
      case kSubAtr:
        // Both lines use the same range, so a true range above its average also shows above it.
        DrawSeries(canvas, c, c.m_atrAvgSeries, {r.y, r.h, c.m_atrMax, c.m_atrMin}, lines[0], true);
        DrawSeries(canvas, c, c.m_trueRangeSeries, {r.y, r.h, c.m_atrMax, c.m_atrMin}, lines[1], true);
        break;
      case kSubAdx:
        DrawSeries(canvas, c, c.m_adxSeries, {r.y, r.h, c.m_adxMax, c.m_adxMin}, lines[0], true);
        DrawSeries(canvas, c, c.m_adxSignalSeries, {r.y, r.h, c.m_adxMax, c.m_adxMin}, lines[1], true);
        break;
      case kSubSkdj:
        for (int line = 0; line < 3; ++line) {
          DrawSeries(canvas, c, c.m_skdjSeries[line], {r.y, r.h, c.m_skdjMax, c.m_skdjMin}, lines[line], false);
        }
        break;
      case kSubWr: DrawSeries(canvas, c, c.m_wrSeries, {r.y, r.h, c.m_wrMax, c.m_wrMin}, lines[0], false); break;
      case kSubHmm:
        for (int line = 0; line < 3; ++line) {
          DrawSeries(canvas, c, c.m_hmmProbSeries[line], {r.y, r.h, c.m_hmmMax, c.m_hmmMin}, lines[line], false);
        }
        break;
      case kSubDelta:
        // m_deltaRange holds a max and a min for each series: entries 0 and 1 for the first, 2 and
        // 3 for the second. The lines are scaled apart, so their heights say nothing about each
        // other.
        DrawSeries(canvas, c, c.m_deltaSeries[0], {r.y, r.h, c.m_deltaRange[0], c.m_deltaRange[1]}, lines[0], false);
        DrawSeries(canvas, c, c.m_deltaSeries[1], {r.y, r.h, c.m_deltaRange[2], c.m_deltaRange[3]}, lines[1], false);
        break;
      case kSubTcnt: {
        // DrawSeries takes doubles, so the counts are copied into a temporary vector first.
        std::vector<double> counts(c.m_tradeCounts.begin(), c.m_tradeCounts.end());
        DrawSeries(canvas, c, counts, {r.y, r.h, static_cast<double>(c.m_tradeCountMax), 0}, lines[0], false);
        break;
      }
      // An indicator without a case keeps its empty frame.
      default: break;
    }
  }
}

}  // namespace quorvel::chart::render
