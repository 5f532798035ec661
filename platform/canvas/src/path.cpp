/*
 * Records outlines as two lists: verbs, and the points they use up in order, one for a move or
 * line, three for a cubic and none for a close. A reader must walk both together. Quadratics,
 * rounded corners and ellipses are stored as cubics, so no other curve verb is needed. Whatever
 * call comes first, the first verb is a move, which also means that a path with verbs has a last
 * point.
 */
#include "zov/canvas/path.h"

#include <algorithm>
#include <limits>

namespace zov::canvas {

namespace {
// Cubic control distance that approximates a quarter circle.
constexpr float kKappa = 0.5522847498f;
}  // namespace

// Adds a move even straight after another one; the abandoned point stays in the list and still
// counts in Bounds.
Path& Path::MoveTo(float x, float y) {
  verbs_.push_back(Verb::kMove);
  points_.push_back({x, y});
  return *this;
}

Path& Path::LineTo(float x, float y) {
  if (verbs_.empty()) return MoveTo(x, y);
  verbs_.push_back(Verb::kLine);
  points_.push_back({x, y});
  return *this;
}

// Raises the curve to a cubic of the same shape, with each control point two thirds of the way
// from an end to the quadratic's control. From (0, 0) with control (30, 60) to (90, 0) they are
// (20, 40) and (50, 40). On an empty path the curve starts at its own control point.
Path& Path::QuadTo(float cx, float cy, float x, float y) {
  if (verbs_.empty()) MoveTo(cx, cy);
  // A copy, because CubicTo appends to points_ and may move its storage.
  PointF p0 = points_.back();
  // A closed subpath restarts from its first point; the last point is still the
  // right start for the next segment because Close adds no point.
  return CubicTo(p0.x + 2.0f / 3.0f * (cx - p0.x), p0.y + 2.0f / 3.0f * (cy - p0.y),
                 x + 2.0f / 3.0f * (cx - x), y + 2.0f / 3.0f * (cy - y), x, y);
}

Path& Path::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (verbs_.empty()) MoveTo(c1x, c1y);
  verbs_.push_back(Verb::kCubic);
  points_.push_back({c1x, c1y});
  points_.push_back({c2x, c2y});
  points_.push_back({x, y});
  return *this;
}

// Does nothing on an empty path or right after another close.
Path& Path::Close() {
  if (!verbs_.empty() && verbs_.back() != Verb::kClose) verbs_.push_back(Verb::kClose);
  return *this;
}

// Takes the box as it is: unlike the rounded form, an empty or inverted one still adds its four
// corners.
Path& Path::AddRect(const RectF& r) {
  MoveTo(r.left, r.top).LineTo(r.right, r.top).LineTo(r.right, r.bottom).LineTo(r.left, r.bottom);
  return Close();
}

Path& Path::AddRoundRect(const RectF& r, const CornerRadii& radii) {
  float w = r.width();
  float h = r.height();
  if (w <= 0 || h <= 0) return *this;
  float tl = std::max(0.0f, radii.top_left);
  float tr = std::max(0.0f, radii.top_right);
  float br = std::max(0.0f, radii.bottom_right);
  float bl = std::max(0.0f, radii.bottom_left);
  // Shrink all radii by one factor so that adjacent corners never overlap.
  float scale = 1.0f;
  auto fit = [&scale](float sum, float side) {
    if (sum > side && sum > 0) scale = std::min(scale, side / sum);
  };
  // Each side lowers the shared factor if its two radii do not fit. In a 100 by 40 box with all
  // radii 30, top and bottom need 60 of 100, but left and right need 60 of 40, so the factor is
  // 2/3 and every radius becomes 20.
  fit(tl + tr, w);
  fit(bl + br, w);
  fit(tl + bl, h);
  fit(tr + br, h);
  tl *= scale;
  tr *= scale;
  br *= scale;
  bl *= scale;
  if (tl + tr + br + bl <= 0) return AddRect(r);

  // Starts after the top left corner and goes right, down, left and up, each line ending where the
  // next corner begins.
  MoveTo(r.left + tl, r.top);
  LineTo(r.right - tr, r.top);
  // A zero radius needs no curve, as the line already reached the corner. With radius 20 the first
  // control point lies about 11.05 past the start, 8.95 short of the right edge.
  if (tr > 0)
    CubicTo(r.right - tr + tr * kKappa, r.top, r.right, r.top + tr - tr * kKappa, r.right, r.top + tr);
  LineTo(r.right, r.bottom - br);
  if (br > 0)
    CubicTo(r.right, r.bottom - br + br * kKappa, r.right - br + br * kKappa, r.bottom, r.right - br,
            r.bottom);
  LineTo(r.left + bl, r.bottom);
  if (bl > 0)
    CubicTo(r.left + bl - bl * kKappa, r.bottom, r.left, r.bottom - bl + bl * kKappa, r.left, r.bottom - bl);
  LineTo(r.left, r.top + tl);
  if (tl > 0) CubicTo(r.left, r.top + tl - tl * kKappa, r.left + tl - tl * kKappa, r.top, r.left + tl, r.top);
  return Close();
}

Path& Path::AddEllipse(const RectF& b) {
  float rx = b.width() * 0.5f;
  float ry = b.height() * 0.5f;
  if (rx <= 0 || ry <= 0) return *this;
  float cx = b.left + rx;
  float cy = b.top + ry;
  float kx = rx * kKappa;
  float ky = ry * kKappa;
  // Four quarter curves from the rightmost point through bottom, left and top. For a box 40 by 20
  // at the origin the first runs from (40, 10) through controls (40, 15.52) and (31.05, 20) to
  // (20, 20).
  MoveTo(cx + rx, cy);
  CubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  CubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  CubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  CubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  return Close();
}

// A zero or negative radius gives a box that AddEllipse ignores, so nothing is added.
Path& Path::AddCircle(float cx, float cy, float radius) {
  return AddEllipse({cx - radius, cy - radius, cx + radius, cy + radius});
}

// Begins a new subpath instead of joining the current one; a single point leaves just a move.
Path& Path::AddPolyline(std::span<const PointF> points, bool close) {
  if (points.empty()) return *this;
  MoveTo(points[0].x, points[0].y);
  for (size_t idx = 1; idx < points.size(); ++idx) LineTo(points[idx].x, points[idx].y);
  if (close) Close();
  return *this;
}

void Path::Reset() {
  verbs_.clear();
  points_.clear();
}

// Control points count too, so the box holds every curve but can be larger than it: the example at
// QuadTo reaches down to 30, while its bounds reach 40.
RectF Path::Bounds() const {
  if (points_.empty()) return {};
  float inf = std::numeric_limits<float>::infinity();
  // Starts inside out, so that the first point sets all four edges.
  RectF r{inf, inf, -inf, -inf};
  for (const PointF& p : points_) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

}  // namespace zov::canvas
