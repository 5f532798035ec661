#pragma once
// Internal: how the canvas sets Cairo up to fill or stroke a path, shared by
// its direct draws and the shape masks so both cover the same pixels.

#include <cairo.h>

#include <algorithm>
#include <cstddef>

#include "zov/canvas/paint.h"
#include "zov/canvas/path.h"

namespace zov::canvas::detail {

inline cairo_line_cap_t CapOf(StrokeCap cap) {
  switch (cap) {
    case StrokeCap::kRound:
      return CAIRO_LINE_CAP_ROUND;
    case StrokeCap::kSquare:
      return CAIRO_LINE_CAP_SQUARE;
    case StrokeCap::kButt:
      break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

inline cairo_line_join_t JoinOf(StrokeJoin join) {
  switch (join) {
    case StrokeJoin::kRound:
      return CAIRO_LINE_JOIN_ROUND;
    case StrokeJoin::kBevel:
      return CAIRO_LINE_JOIN_BEVEL;
    case StrokeJoin::kMiter:
      break;
  }
  return CAIRO_LINE_JOIN_MITER;
}

inline void AppendPath(cairo_t* cr, const Path& path) {
  const std::vector<PointF>& pts = path.points();
  size_t pt = 0;
  for (Path::Verb verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
        cairo_move_to(cr, pts[pt].x, pts[pt].y);
        pt += 1;
        break;
      case Path::Verb::kLine:
        cairo_line_to(cr, pts[pt].x, pts[pt].y);
        pt += 1;
        break;
      case Path::Verb::kCubic:
        cairo_curve_to(cr, pts[pt].x, pts[pt].y, pts[pt + 1].x, pts[pt + 1].y, pts[pt + 2].x, pts[pt + 2].y);
        pt += 3;
        break;
      case Path::Verb::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

inline bool HasDash(const Paint& paint) {
  if (paint.dash.size() < 2) return false;
  // A pattern without any positive length would draw nothing forever.
  return std::any_of(paint.dash.begin(), paint.dash.end(), [](float v) { return v > 0; }) &&
         std::all_of(paint.dash.begin(), paint.dash.end(), [](float v) { return v >= 0; });
}

// Fills and/or strokes the path that build() appends onto cr with paint's
// geometry and anti-aliasing; the source is the caller's.
template <typename Build>
void FillOrStroke(cairo_t* cr, const Paint& paint, Build&& build) {
  cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  const bool fill = paint.style != PaintStyle::kStroke;
  const bool stroke = paint.style != PaintStyle::kFill;
  // Pixel centres sit on half coordinates; without anti-aliasing a 1 px
  // stroke on a whole coordinate would straddle two pixel rows and the
  // rasteriser would pick the left/top one. Shift the stroke a hair so it
  // picks the pixel at and right/below the coordinate, as raster UIs do.
  const bool nudge = stroke && !paint.anti_alias;
  cairo_new_path(cr);
  if (fill) {
    build();
    if (stroke && !nudge) {
      cairo_fill_preserve(cr);
    } else {
      cairo_fill(cr);
    }
    if (!stroke) return;
  }
  // Zero width is a hairline: one pixel.
  cairo_set_line_width(cr, paint.stroke_width > 0 ? paint.stroke_width : 1.0);
  cairo_set_line_cap(cr, CapOf(paint.cap));
  cairo_set_line_join(cr, JoinOf(paint.join));
  if (HasDash(paint)) {
    double dashes[16];
    int count = int(std::min<size_t>(paint.dash.size(), 16)) & ~1;  // on/off pairs only
    for (int idx = 0; idx < count; ++idx) dashes[idx] = paint.dash[idx];
    cairo_set_dash(cr, dashes, count, paint.dash_phase);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  if (nudge) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, 1.0 / 64, 1.0 / 64);
    build();
    cairo_set_matrix(cr, &saved);
  } else if (!fill) {
    build();
  }
  cairo_stroke(cr);
}

}  // namespace zov::canvas::detail
