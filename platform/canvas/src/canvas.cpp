#include "zov/canvas/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "pango_text.h"
#include "zov/canvas/pango_text_measurer.h"
#include "surface_impl.h"

namespace zov::canvas {

namespace {

void SetSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0, AlphaOf(c) / 255.0);
}

cairo_line_cap_t CapOf(StrokeCap cap) {
  switch (cap) {
    case StrokeCap::kRound: return CAIRO_LINE_CAP_ROUND;
    case StrokeCap::kSquare: return CAIRO_LINE_CAP_SQUARE;
    case StrokeCap::kButt: break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t JoinOf(StrokeJoin join) {
  switch (join) {
    case StrokeJoin::kRound: return CAIRO_LINE_JOIN_ROUND;
    case StrokeJoin::kBevel: return CAIRO_LINE_JOIN_BEVEL;
    case StrokeJoin::kMiter: break;
  }
  return CAIRO_LINE_JOIN_MITER;
}

void AppendPath(cairo_t* cr, const Path& path) {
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

bool HasDash(const Paint& paint) {
  if (paint.dash.size() < 2) return false;
  // A pattern without any positive length would draw nothing forever.
  return std::any_of(paint.dash.begin(), paint.dash.end(), [](float v) { return v > 0; }) &&
         std::all_of(paint.dash.begin(), paint.dash.end(), [](float v) { return v >= 0; });
}

}  // namespace

struct Canvas::Impl {
  cairo_t* cr = nullptr;
  int depth = 0;
  std::unique_ptr<detail::PangoText> text;  // made on first text use

  detail::PangoText& Text() {
    if (!text) {
      text = std::make_unique<detail::PangoText>();
      text->UpdateFrom(cr);
    }
    return *text;
  }

  // Draws the current path with the paint and clears it.
  void Render(const Paint& paint) {
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    SetSourceColor(cr, paint.color);
    const bool fill = paint.style != PaintStyle::kStroke;
    const bool stroke = paint.style != PaintStyle::kFill;
    if (fill && stroke) {
      cairo_fill_preserve(cr);
    } else if (fill) {
      cairo_fill(cr);
      return;
    }
    if (paint.stroke_width <= 0) {
      // Zero width is a hairline: one device pixel whatever the transform.
      cairo_set_line_width(cr, 1.0);
    } else {
      cairo_set_line_width(cr, paint.stroke_width);
    }
    cairo_set_line_cap(cr, CapOf(paint.cap));
    cairo_set_line_join(cr, JoinOf(paint.join));
    if (HasDash(paint)) {
      std::vector<double> dashes(paint.dash.begin(), paint.dash.end());
      if (dashes.size() % 2 == 1) dashes.pop_back();  // on/off pairs only
      cairo_set_dash(cr, dashes.data(), int(dashes.size()), paint.dash_phase);
    } else {
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    if (!paint.anti_alias) {
      // Pixel centres sit on half coordinates; without anti-aliasing a 1 px
      // stroke on a whole coordinate would straddle two pixel rows and the
      // rasteriser would pick the left/top one. Shift the path a hair so it
      // picks the pixel at and right/below the coordinate, as raster UIs do.
      cairo_path_t* path = cairo_copy_path(cr);
      cairo_save(cr);
      cairo_new_path(cr);
      cairo_translate(cr, 1.0 / 64, 1.0 / 64);
      cairo_append_path(cr, path);
      cairo_stroke(cr);
      cairo_restore(cr);
      cairo_path_destroy(path);
    } else {
      cairo_stroke(cr);
    }
  }
};

Canvas::Canvas(Surface& surface) : surface_(&surface), impl_(std::make_unique<Impl>()) {
  if (cairo_surface_t* s = CairoSurfaceOf(surface)) impl_->cr = cairo_create(s);
}

Canvas::~Canvas() {
  impl_->text.reset();
  if (impl_->cr) {
    cairo_destroy(impl_->cr);
    if (cairo_surface_t* s = CairoSurfaceOf(*surface_)) cairo_surface_flush(s);
  }
}

int Canvas::Save() {
  if (impl_->cr) cairo_save(impl_->cr);
  return impl_->depth++;
}

void Canvas::Restore() {
  // Unbalanced restores are a caller slip; ignoring them keeps the canvas usable.
  if (impl_->depth == 0) return;
  --impl_->depth;
  if (impl_->cr) cairo_restore(impl_->cr);
}

void Canvas::RestoreToCount(int depth) {
  while (impl_->depth > std::max(0, depth)) Restore();
}

int Canvas::SaveCount() const { return impl_->depth; }

void Canvas::Translate(float dx, float dy) {
  if (impl_->cr) cairo_translate(impl_->cr, dx, dy);
}

PointF Canvas::Translation() const {
  if (!impl_->cr) return {};
  cairo_matrix_t m;
  cairo_get_matrix(impl_->cr, &m);
  return {float(m.x0), float(m.y0)};
}

void Canvas::ClipRect(const RectF& rect, bool anti_alias) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.left, rect.top, std::max(0.0f, rect.width()), std::max(0.0f, rect.height()));
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr);
}

void Canvas::ClipRoundRect(const RectF& rect, const CornerRadii& radii, bool anti_alias) {
  Path path;
  path.AddRoundRect(rect, radii);
  if (path.IsEmpty()) {
    ClipRect({rect.left, rect.top, rect.left, rect.top});  // empty clip
    return;
  }
  ClipPath(path, anti_alias);
}

void Canvas::ClipPath(const Path& path, bool anti_alias) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_new_path(cr);
  AppendPath(cr, path);
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr);
}

RectF Canvas::ClipBounds() const {
  if (!impl_->cr) return {};
  double x0, y0, x1, y1;
  cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
  return {float(x0), float(y0), float(x1), float(y1)};
}

void Canvas::Clear(Color color) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr, color);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Canvas::DrawColor(Color color) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  SetSourceColor(cr, color);
  cairo_paint(cr);
}

void Canvas::DrawLine(float x0, float y0, float x1, float y1, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  Paint stroke = paint;
  if (stroke.style == PaintStyle::kFill) stroke.style = PaintStyle::kStroke;  // a line has no inside
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  impl_->Render(stroke);
}

void Canvas::DrawPolyline(std::span<const PointF> points, const Paint& paint) {
  if (!impl_->cr || points.empty()) return;
  cairo_new_path(impl_->cr);
  cairo_move_to(impl_->cr, points[0].x, points[0].y);
  for (size_t idx = 1; idx < points.size(); ++idx) cairo_line_to(impl_->cr, points[idx].x, points[idx].y);
  impl_->Render(paint);
}

void Canvas::DrawPolygon(std::span<const PointF> points, const Paint& paint) {
  if (!impl_->cr || points.empty()) return;
  cairo_new_path(impl_->cr);
  cairo_move_to(impl_->cr, points[0].x, points[0].y);
  for (size_t idx = 1; idx < points.size(); ++idx) cairo_line_to(impl_->cr, points[idx].x, points[idx].y);
  cairo_close_path(impl_->cr);
  impl_->Render(paint);
}

void Canvas::DrawRect(const RectF& rect, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  impl_->Render(paint);
}

void Canvas::DrawRoundRect(const RectF& rect, float radius, const Paint& paint) {
  DrawRoundRect(rect, CornerRadii::Uniform(radius), paint);
}

void Canvas::DrawRoundRect(const RectF& rect, const CornerRadii& radii, const Paint& paint) {
  if (radii.IsZero()) {
    DrawRect(rect, paint);
    return;
  }
  Path path;
  path.AddRoundRect(rect, radii);
  DrawPath(path, paint);
}

void Canvas::DrawCircle(float cx, float cy, float radius, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr || radius <= 0) return;
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  cairo_close_path(cr);
  impl_->Render(paint);
}

void Canvas::DrawEllipse(const RectF& bounds, const Paint& paint) {
  Path path;
  path.AddEllipse(bounds);
  DrawPath(path, paint);
}

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr || path.IsEmpty()) return;
  cairo_new_path(cr);
  AppendPath(cr, path);
  impl_->Render(paint);
}

void Canvas::DrawImage(const Surface& image, const RectF& dest, uint8_t alpha) {
  DrawImage(image, RectF{0, 0, float(image.width()), float(image.height())}, dest, alpha);
}

void Canvas::DrawImage(const Surface& image, const RectF& src, const RectF& dest, uint8_t alpha) {
  cairo_t* cr = impl_->cr;
  cairo_surface_t* source = CairoSurfaceOf(image);
  if (!cr || !source || src.IsEmpty() || dest.IsEmpty() || alpha == 0) return;
  const double sx = dest.width() / src.width();
  const double sy = dest.height() / src.height();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, source, -src.left, -src.top);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Unscaled copies stay sharp; scaled ones are smoothed. Pad keeps the
  // edges of a part from fading into the neighbouring pixels of the image.
  const bool unscaled = std::fabs(sx - 1) < 1e-6 && std::fabs(sy - 1) < 1e-6;
  cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  if (alpha == 255) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
  cairo_restore(cr);
}

float Canvas::DrawText(std::string_view utf8, float x, float baseline_y, const FontSpec& font, Color color) {
  cairo_t* cr = impl_->cr;
  if (!cr || utf8.empty()) return 0;
  detail::PangoText& text = impl_->Text();
  PangoLayout* layout = text.SetRun(font, utf8);
  detail::LayoutExtents e = text.Extents();
  SetSourceColor(cr, color);
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline_y - e.baseline);
  pango_cairo_show_layout(cr, layout);
  return e.logical.width();
}

float Canvas::DrawHaloText(std::string_view utf8, float x, float baseline_y, const FontSpec& font, Color color,
                           Color halo_color, float halo_width) {
  cairo_t* cr = impl_->cr;
  if (!cr || utf8.empty()) return 0;
  detail::PangoText& text = impl_->Text();
  PangoLayout* layout = text.SetRun(font, utf8);
  detail::LayoutExtents e = text.Extents();
  if (halo_width > 0 && AlphaOf(halo_color) != 0) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x, baseline_y - e.baseline);
    pango_cairo_layout_path(cr, layout);
    SetSourceColor(cr, halo_color);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, halo_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  SetSourceColor(cr, color);
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline_y - e.baseline);
  pango_cairo_show_layout(cr, layout);
  return e.logical.width();
}

RectF Canvas::DrawTextInRect(std::string_view utf8, const RectF& rect, const FontSpec& font, Color color,
                             uint32_t flags) {
  cairo_t* cr = impl_->cr;
  if (!cr || utf8.empty()) return {rect.left, rect.top, rect.left, rect.top};
  detail::PangoText& text = impl_->Text();
  const float width = std::max(0.0f, rect.width());
  PangoLayout* layout = text.SetBlock(font, utf8, width, flags, rect.height());
  detail::LayoutExtents e = text.Extents();

  // With a layout width Pango aligns each line inside it; without one the
  // block is placed by hand and Pango aligns lines to the widest.
  const bool bounded = pango_layout_get_width(layout) > 0;
  float x = rect.left;
  if (!bounded) {
    if (flags & kTextCenter) {
      x = rect.left + (width - e.logical.width()) * 0.5f - e.logical.left;
    } else if (flags & kTextRight) {
      x = rect.right - e.logical.width() - e.logical.left;
    } else {
      x = rect.left - e.logical.left;
    }
  }
  float y = rect.top;
  if (flags & kTextVCenter) {
    y = rect.top + (rect.height() - e.logical.height()) * 0.5f;
  } else if (flags & kTextBottom) {
    y = rect.bottom - e.logical.height();
  }

  cairo_save(cr);
  if (!(flags & kTextNoClip)) {
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.left, rect.top, width, std::max(0.0f, rect.height()));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
  }
  SetSourceColor(cr, color);
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  return e.logical.Offset(x, y);
}

float Canvas::MeasureAdvance(std::string_view utf8, const FontSpec& font) {
  if (!impl_->cr) return PangoTextMeasurer::Instance().Advance(font, utf8);
  return impl_->Text().Advance(font, utf8);
}

RectF Canvas::MeasureInk(std::string_view utf8, const FontSpec& font) {
  if (!impl_->cr) return PangoTextMeasurer::Instance().InkBounds(font, utf8);
  return impl_->Text().InkBounds(font, utf8);
}

FontMetrics Canvas::Metrics(const FontSpec& font) {
  if (!impl_->cr) return PangoTextMeasurer::Instance().Metrics(font);
  return impl_->Text().Metrics(font);
}

}  // namespace zov::canvas
