#pragma once
// Draws on a Surface: shapes with a Paint, text with a FontSpec, images, under
// a stack of saved states (translation and clip). One Canvas per frame; the
// surface must outlive it. All coordinates are pixels, y down.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "zov/canvas/color.h"
#include "zov/canvas/font_spec.h"
#include "zov/canvas/geometry.h"
#include "zov/canvas/paint.h"
#include "zov/canvas/path.h"
#include "zov/canvas/surface.h"
#include "zov/canvas/text_flags.h"

namespace zov::canvas {

class Canvas {
 public:
  explicit Canvas(Surface& surface);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Surface& surface() { return *surface_; }

  // --- state -----------------------------------------------------------------
  // Save() returns the depth before saving; RestoreToCount(depth) undoes to it.
  // A Restore() without a matching Save() is ignored (logged once per canvas).
  int Save();
  void Restore();
  void RestoreToCount(int depth);
  int SaveCount() const;
  void Translate(float dx, float dy);
  // Current total translation (device = user + translation).
  PointF Translation() const;

  // Clips intersect the current clip. Rect clips are pixel-snapped unless
  // anti_alias is set.
  void ClipRect(const RectF& rect, bool anti_alias = false);
  void ClipRoundRect(const RectF& rect, const CornerRadii& radii, bool anti_alias = false);
  void ClipPath(const Path& path, bool anti_alias = true);
  // Current clip's bounds in user coordinates.
  RectF ClipBounds() const;

  // --- fills of the whole clip --------------------------------------------------
  // Replaces the pixels inside the clip with the colour (no blending).
  void Clear(Color color);
  // Blends the colour over the pixels inside the clip.
  void DrawColor(Color color);

  // --- shapes -------------------------------------------------------------------
  void DrawLine(float x0, float y0, float x1, float y1, const Paint& paint);
  void DrawPolyline(std::span<const PointF> points, const Paint& paint);
  // Closed polygon through the points.
  void DrawPolygon(std::span<const PointF> points, const Paint& paint);
  void DrawRect(const RectF& rect, const Paint& paint);
  void DrawRoundRect(const RectF& rect, float radius, const Paint& paint);
  void DrawRoundRect(const RectF& rect, const CornerRadii& radii, const Paint& paint);
  void DrawCircle(float cx, float cy, float radius, const Paint& paint);
  void DrawEllipse(const RectF& bounds, const Paint& paint);
  void DrawPath(const Path& path, const Paint& paint);
  // Linear gradient fill from `from` at the top (left when !vertical) to `to`
  // at the bottom (right), optionally with rounded corners.
  void DrawGradientRect(const RectF& rect, Color from, Color to, bool vertical = true,
                        const CornerRadii& radii = {});

  // --- images ---------------------------------------------------------------------
  // The whole image, or its src part, scaled into dest; alpha multiplies the
  // image's own alpha.
  void DrawImage(const Surface& image, const RectF& dest, uint8_t alpha = 255);
  void DrawImage(const Surface& image, const RectF& src, const RectF& dest, uint8_t alpha = 255);

  // --- text -------------------------------------------------------------------------
  // One line of UTF-8 with the left end of its baseline at (x, baseline_y).
  // Returns the advance drawn.
  float DrawText(std::string_view utf8, float x, float baseline_y, const FontSpec& font, Color color);
  // The same stroked with halo_color at halo_width pixels first, then filled.
  float DrawHaloText(std::string_view utf8, float x, float baseline_y, const FontSpec& font, Color color,
                     Color halo_color, float halo_width = 2.0f);
  // Text laid out in a rectangle by kTextXxx flags (alignment, single line,
  // word break, end ellipsis), clipped to it unless kTextNoClip. Returns the
  // rectangle the laid-out lines occupy; with kTextCalcRect only that.
  RectF DrawTextInRect(std::string_view utf8, const RectF& rect, const FontSpec& font, Color color,
                       uint32_t flags);

  // Measuring with the canvas's own fonts (what DrawText uses).
  float MeasureAdvance(std::string_view utf8, const FontSpec& font);
  RectF MeasureInk(std::string_view utf8, const FontSpec& font);
  FontMetrics Metrics(const FontSpec& font);

  struct Impl;

 private:
  // DrawTextInRect of one line that fits, from the run cache; nothing otherwise.
  std::optional<RectF> DrawLineInRect(std::string_view utf8, const RectF& rect, const FontSpec& font,
                                      Color color, uint32_t flags);
  // To the thread's text-run observer, when there is one.
  void ReportTextRun(std::string_view utf8, RectF ink, RectF logical, Color color, bool elided, int lines);

  Surface* surface_;
  std::unique_ptr<Impl> impl_;
};

// Restores the canvas to its depth at construction when the scope ends.
class CanvasSaver {
 public:
  explicit CanvasSaver(Canvas& canvas) : canvas_(canvas), depth_(canvas.Save()) {}
  ~CanvasSaver() { canvas_.RestoreToCount(depth_); }
  CanvasSaver(const CanvasSaver&) = delete;
  CanvasSaver& operator=(const CanvasSaver&) = delete;

 private:
  Canvas& canvas_;
  int depth_;
};

}  // namespace zov::canvas
