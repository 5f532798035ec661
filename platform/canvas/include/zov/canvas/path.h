#pragma once
// A drawing path (move, line, cubic, close, plus shape helpers), recorded as
// plain data so that building one needs no surface and no drawing library.

#include <span>
#include <vector>

#include "zov/canvas/geometry.h"

namespace zov::canvas {

class Path {
 public:
  enum class Verb { kMove, kLine, kCubic, kClose };

  Path& MoveTo(float x, float y);
  Path& LineTo(float x, float y);
  Path& QuadTo(float cx, float cy, float x, float y);  // stored as a cubic
  Path& CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  Path& Close();

  Path& AddRect(const RectF& rect);
  Path& AddRoundRect(const RectF& rect, const CornerRadii& radii);
  Path& AddEllipse(const RectF& bounds);
  Path& AddCircle(float cx, float cy, float radius);
  // Points joined by straight lines; closed when asked.
  Path& AddPolyline(std::span<const PointF> points, bool close = false);

  bool IsEmpty() const { return verbs_.empty(); }
  void Reset();
  // Bounds of all points, control points included.
  RectF Bounds() const;

  const std::vector<Verb>& verbs() const { return verbs_; }
  // Points in verb order: move and line 1, cubic 3, close 0.
  const std::vector<PointF>& points() const { return points_; }

 private:
  std::vector<Verb> verbs_;
  std::vector<PointF> points_;
};

}  // namespace zov::canvas
