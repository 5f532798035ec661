#pragma once
// The main pane as it stands before the legends and everything drawn above
// it, and each sub-pane: kept between frames, so that a tick into the last
// bar repaints only the columns that bar reaches (and the few labels that
// follow the last price) instead of every candle, line and structure.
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

// Every input of one sub-pane's painter, except the last visible bar's values.
struct ChartSubPaneKey {
  ChartStaticLayerKey frame;  // without the scales, which reach no pane but their own
  int code = 0;
  ChartRect rect;
  std::pair<double, double> scale;
  ChartSubIndicatorParams params;
  bool divergence_shown = false;  // the RSI title says so
  size_t bar_count = 0;
  uint64_t series_hash = 0;
  bool cross = false;  // the cross-hair's lines run through the pane
  int cross_x = 0, cross_y = 0;

  bool operator==(const ChartSubPaneKey&) const = default;
};

struct ChartBodyLayer {
  // The panes at their places on the window's surface: painters repeat
  // their pixels exactly only at the same device coordinates, so the rows
  // and columns before them are held too, unused (never written, so the
  // system never backs them with memory).
  zov::canvas::Surface pixels;
  ChartBodyKey key;
  bool valid = false;
  ChartBodyKey previous;  // the inputs of the frame before (kept or not)
  bool have_previous = false;
  std::array<zov::canvas::RectF, 2> labels{};  // the wave levels' labels as the layer holds them
  // The trend channels as the layer holds them: a channel ending at the last
  // bar is fitted anew by each tick, so a changed one repaints its columns.
  std::array<ChartTrendChannel, 2> channels{};
  int repaints = 0;      // frames that repainted part of the main pane (tests)
  int sub_repaints = 0;  // sub-panes repainted in part (tests)
  // The dashed lines of the frame the layer was painted in, in their order,
  // with where their pattern stood at each point: a repaint draws such a line
  // from the last point before its columns instead of walking the pattern
  // from the first.
  struct Dash {
    uint32_t color = 0;
    float width = 0;
    std::vector<float> pattern;
    std::vector<zov::canvas::PointF> points;
    std::vector<int> bars;
    std::vector<ChartRaster::DashPhase> phases;
  };
  std::vector<Dash> dashes;

  // Each sub-pane kept the same way, in its own rectangle of the surface.
  struct SubPane {
    ChartSubPaneKey key;                // of the kept pixels
    ChartSubPaneKey current, previous;  // of this frame and the one before
    bool valid = false, have_previous = false;
    bool keepable = false;  // this frame: nothing painted before the pane reaches into it
    bool use_kept = false;  // this frame: copied in from the kept pixels
    float text_right = 0;   // where its title and values ended
  };
  std::vector<SubPane> subs;

  // This frame's: whether the layer may be used, the canvas's shift and the static layer's inputs.
  bool frame_ok = false;
  int dx = 0, dy = 0;
  zov::canvas::RectF clip;
  ChartStaticLayerKey frame;
};

}  // namespace quorvel::chart
