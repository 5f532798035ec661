#pragma once
// Drawing helpers every chart painter shares.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "zov/canvas/canvas.h"

namespace quorvel::chart {

// The chart typeface ("微软雅黑", matched by the canvas's font resolver).
zov::canvas::FontSpec GetChartTypeface(float size, bool bold = false);
// A legend or title colour made dark (or light) enough to read on the
// chart's background; a line keeps its own colour, only its text changes.
uint32_t ReadableOnChart(uint32_t colour);
std::string Narrow(const std::wstring& text);
// A value through a wide fmt pattern ("{:.02f}"), as UTF-8.
std::string FormatPrice(const std::wstring& pattern, double value);
void DrawChartPolyline(zov::canvas::Canvas& canvas, const std::vector<zov::canvas::PointF>& points,
                       uint32_t color, float width, bool dashed);
void DrawChartPolylineDash(zov::canvas::Canvas& canvas, const std::vector<zov::canvas::PointF>& points,
                           uint32_t color, float width, std::vector<float> dash);
// One straight stroke: thin anti-aliased ones through the chart's own
// rasteriser (a frame holds hundreds), everything else through the canvas.
void DrawChartLine(zov::canvas::Canvas& canvas, float x0, float y0, float x1, float y1,
                   const zov::canvas::Paint& paint);
// A small filled anti-aliased dot through the chart's own rasteriser.
void DrawChartDot(zov::canvas::Canvas& canvas, float cx, float cy, float radius, uint32_t color);
void DrawBadgeBox(zov::canvas::Canvas& canvas, float x, float y, float w, float h, uint32_t fill,
                  uint32_t border);
const quorvel::app::ThemePalette& Palette();
inline zov::canvas::RectF ToRectF(const ChartRect& r) {
  return {float(r.x), float(r.y), float(r.x + r.w), float(r.y + r.h)};
}
// The adjust button's left edge: 76 pixels in from the control's right edge.
inline int AdjustButtonLeft(const ChartRect& ctrl) {
  return std::max(ctrl.x, ctrl.x + ctrl.w - 76);
}

// Values to pixel rows as CKLineCharts::ValueToY maps them, the scale worked
// out once for a whole line of them.
class ValueRows {
 public:
  ValueRows(double min, double max, int y, int height)
      : min_(min),
        per_px_(height > 0 ? (max - min) / height : 0),
        bottom_(y + height),
        flat_(height <= 0 || per_px_ <= 1e-12) {}
  int operator()(double value) const {
    return flat_ ? bottom_ : static_cast<int>(bottom_ - (value - min_) / per_px_);
  }

 private:
  double min_, per_px_;
  int bottom_;
  bool flat_;
};
// Which values of a main-pane series its painter draws; a line joins the
// drawn ones (SAR draws dots, which join nothing).
enum class LineValues { kInRange, kPositive, kTurtle, kFormula, kDots };
inline bool LineDraws(const CKLineCharts& c, LineValues kind, double v) {
  const bool in_range = v >= c.m_priceMin && v <= c.m_priceMax;
  switch (kind) {
    case LineValues::kInRange:
      return v > 1e-6 && in_range;
    case LineValues::kPositive:
      return v > 0;
    case LineValues::kTurtle:
      return v != 0 && in_range;
    case LineValues::kFormula:
      return std::isfinite(v) && in_range;
    case LineValues::kDots:
      return v > 0 && in_range;
  }
  return false;
}
// Whether a sub-pane line draws its value: KDJ and SKDJ draw a gap at 50,
// the volume average only its positive values, the others skip gaps.
inline bool SubLineDraws(int code, double v) {
  if (code == kSubVol) return v > 0 && std::isfinite(v);
  return code == kSubKdj || code == kSubSkdj || std::isfinite(v);
}

// The bars a line through the visible bars up to `last` draws while
// PaintBars keeps only some: past each end of those the nearest bar the line
// draws (`drawn(i)`) stays, so that a segment crossing into them is drawn whole.
template <typename Drawn>
std::pair<int, int> LineSpan(const CKLineCharts& c, int last, Drawn drawn) {
  int from = c.m_firstVisible, to = last;
  const auto [lo, hi] = c.PaintBars();
  if (lo > from) {
    from = lo - 1;
    while (from > c.m_firstVisible && !drawn(from)) --from;
  }
  if (hi < to) {
    to = std::max(hi + 1, from);
    while (to < last && !drawn(to)) ++to;
  }
  return {from, to};
}

// Points of a main-pane line over the visible bars: slot-left x, values kept
// by `keep`; over the bars LineSpan gives, or all of them when `whole`. The
// bar of each point goes to `bars` when given.
template <typename Keep>
std::vector<zov::canvas::PointF> LinePoints(const CKLineCharts& c, const std::vector<double>& series,
                                            Keep keep, bool whole = false, std::vector<int>* bars = nullptr) {
  std::vector<zov::canvas::PointF> points;
  const int last = std::min<int>(c.m_lastVisible, int(series.size()) - 1);
  const auto [from, to] =
      whole ? std::pair{c.m_firstVisible, last} : LineSpan(c, last, [&](int i) { return keep(series[i]); });
  if (to >= from) points.reserve(size_t(to - from + 1));
  const ValueRows rows(c.m_priceMin, c.m_priceMax, c.m_mainPaneY, c.m_mainPaneH);
  for (int i = from; i <= to; ++i) {
    const double v = series[i];
    if (!keep(v)) continue;
    points.push_back({float(int(c.m_slotWidth * (i - c.m_firstVisible) + c.m_mainPaneX)), float(rows(v))});
    if (bars != nullptr) bars->push_back(i);
  }
  return points;
}

std::string CKLineCharts_TitleText(const CKLineCharts& c);
// Where the title row's texts end: before the adjust button, or the chart's edge without it.
float CKLineCharts_TitleRowEnd(const CKLineCharts& c);
// The title as drawn: empty when it does not fit whole before the row's end.
std::string CKLineCharts_ShownTitle(const CKLineCharts& c);
std::pair<double, double> CKLineCharts_SubScale(const CKLineCharts& c, int code);
// The last-price tag's text: the newest bar's close (bars must not be empty).
std::string CKLineCharts_LastPriceText(const CKLineCharts& c);
// The vertical extent of the last-price tag at the right of the main pane;
// false when no tag is drawn.
bool CKLineCharts_LastPriceTag(const CKLineCharts& c, float* top, float* bottom);
// Which of the seven price-scale labels (bit i for label i from the top) are
// drawn: those clear of the last-price tag and of each other, each price once.
unsigned CKLineCharts_ScaleLabelsShown(const CKLineCharts& c);
// The price that scale label i (0 the top, 6 the bottom) reads.
double CKLineCharts_ScaleLabelPrice(const CKLineCharts& c, int i);
// The volume, trade-count and MACD panes keep their top row for their title
// and values: their scale's maximum (given `max` and `min`) raised so the
// tallest bar stops below it.
inline constexpr int kSubPaneTitleBand = 16;
double SubPaneTitleHeadroom(const CKLineCharts& c, int code, double max, double min);
// The per-bar values a sub-pane draws: its lines, and the MACD and delta bars.
std::vector<const std::vector<double>*> SubPaneSeries(const CKLineCharts& c, int code);

}  // namespace quorvel::chart
