#pragma once
// Drawing helpers every chart painter shares.
#include <algorithm>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "zov/canvas/canvas.h"

namespace quorvel::chart {

// The chart typeface ("微软雅黑", matched by the canvas's font resolver).
zov::canvas::FontSpec GetChartTypeface(float size, bool bold = false);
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

std::string CKLineCharts_TitleText(const CKLineCharts& c);
std::pair<double, double> CKLineCharts_SubScale(const CKLineCharts& c, int code);
// The per-bar values a sub-pane draws: its lines, and the MACD and delta bars.
std::vector<const std::vector<double>*> SubPaneSeries(const CKLineCharts& c, int code);

}  // namespace quorvel::chart
