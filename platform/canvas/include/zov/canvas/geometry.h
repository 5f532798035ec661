#pragma once
// Plain geometry of the canvas: float points, rectangles as edges (left, top,
// right, bottom) and per-corner radii. No drawing library types leak out.

#include <algorithm>

namespace zov::canvas {

struct PointF {
  float x = 0;
  float y = 0;
};

struct SizeF {
  float width = 0;
  float height = 0;
};

// Edges, not origin+size: right and bottom are exclusive for pixel fills.
struct RectF {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  static constexpr RectF FromXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
  constexpr float width() const { return right - left; }
  constexpr float height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return !(right > left && bottom > top); }
  constexpr bool Contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  constexpr RectF Inset(float dx, float dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }
  constexpr RectF Offset(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr PointF Center() const { return {(left + right) * 0.5f, (top + bottom) * 0.5f}; }
  RectF Intersect(const RectF& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  RectF Union(const RectF& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// Radii of a rounded rectangle in pixels, clockwise from the top-left corner.
// Radii larger than half a side are scaled down together when drawn.
struct CornerRadii {
  float top_left = 0;
  float top_right = 0;
  float bottom_right = 0;
  float bottom_left = 0;

  static constexpr CornerRadii Uniform(float r) { return {r, r, r, r}; }
  constexpr bool IsZero() const {
    return top_left <= 0 && top_right <= 0 && bottom_right <= 0 && bottom_left <= 0;
  }
  friend constexpr bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

}  // namespace zov::canvas
