#pragma once
// A plain picture of the chart's model drawn by the coordinate convention:
// panes, overlay lines, candles and sub-pane series in the palette's colours.
// The control's own painters replace it.

#include "chart/kline_charts.h"
#include "zov/canvas/surface.h"

namespace quorvel::chart::render {

// The chart must have been laid out for a rectangle at (0, 0) of the surface's size.
void DrawChartPreview(const CKLineCharts& chart, zov::canvas::Surface& surface);

}  // namespace quorvel::chart::render
