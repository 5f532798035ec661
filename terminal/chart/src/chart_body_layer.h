#pragma once
// The main pane as it stands before the legends and everything drawn above
// it: kept between frames, so that a tick into the last bar repaints only the
// columns that bar reaches (and the few labels that follow the last price)
// instead of every candle, line and structure of the pane.
#include <array>
#include <cstdint>
#include <vector>

#include "chart/kline_charts.h"
#include "chart_raster.h"
#include "chart_static_layer.h"
#include "zov/canvas/surface.h"

namespace quorvel::chart {

// Every input of the main pane's painters, except the last visible bar's
// values (what a tick changes): while these stay equal, only the pane's
// columns from the last bars on, and the wave levels' labels, can differ.
struct ChartBodyKey {
  ChartStaticLayerKey frame;  // rectangles, scales, visible range, palette, measurer
  uint32_t overlays = 0;
  int kline_type = 0;
  bool line_mode = false, panning = false;
  ChartMaParams ma;
  bool show_ex_rights = false;
  uint64_t ex_rights_hash = 0;
  bool mai = false;
  int mai_pane = -1;
  uint64_t mai_styles_hash = 0;
  size_t bar_count = 0;
  uint64_t series_hash = 0;  // the pane's per-bar inputs over the visible bars before the last
  bool has_last_price = false;
  std::vector<ChanFractal> fractals;
  std::vector<ChanStroke> strokes;
  std::vector<ChanPivot> pivots;
  std::vector<ChanTrendSegment> segments;
  std::vector<ChanSignal> signals;
  std::vector<FibExtreme> fib;
  std::vector<ChartSwingPoint> swings, swings55;
  // The box as drawn (its score and touch counts are left out).
  bool box_found = false;
  int box_start = 0, box_end = 0, box_breakout = 0, box_breakout_bar = 0;
  double box_upper = 0, box_lower = 0, box_mid = 0;
  std::vector<int> box_upper_touches, box_lower_touches;
  std::vector<Rule123Pattern> rule123;
  std::vector<Rule2BPattern> rule2b;

  bool operator==(const ChartBodyKey&) const = default;
};

struct ChartBodyLayer {
  // The main pane at its place on the window's surface: painters repeat
  // their pixels exactly only at the same device coordinates, so the rows
  // and columns before the pane are held too, unused.
  zov::canvas::Surface pixels;
  ChartBodyKey key;
  bool valid = false;
  ChartBodyKey previous;  // the inputs of the frame before (kept or not)
  bool have_previous = false;
  std::array<zov::canvas::RectF, 2> labels{};  // the wave levels' labels as the layer holds them
  // The trend channels as the layer holds them: a channel ending at the last
  // bar is fitted anew by each tick, so a changed one repaints its columns.
  std::array<ChartTrendChannel, 2> channels{};
  int repaints = 0;                            // frames that repainted part of the layer (tests)
  // The dashed lines of the frame the layer was painted in, with where their
  // pattern stood at each point: a repaint draws such a line from the last
  // point before its columns instead of walking the pattern from the first.
  struct Dash {
    uint32_t color = 0;
    float width = 0;
    std::vector<float> pattern;
    std::vector<zov::canvas::PointF> points;
    std::vector<ChartRaster::DashPhase> phases;
  };
  std::vector<Dash> dashes;
};

}  // namespace quorvel::chart
