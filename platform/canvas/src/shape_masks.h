#pragma once
// Internal: coverage masks of rounded rectangles, filled or stroked, made once
// by Cairo on an 8-bit surface and kept. A frame of rounded buttons then
// composites masks instead of flattening and rasterising a path per button.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "zov/canvas/geometry.h"
#include "zov/canvas/paint.h"

namespace zov::canvas::detail {

class ShapeMasks {
 public:
  struct Mask {
    int left = 0;  // pixel offset of the mask from the shape's whole-pixel origin
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;  // one byte a pixel, rows of width, kMaskSlack readable past the end
  };

  // The process's cache; any thread may use it while holding mutex().
  static ShapeMasks& Shared();
  std::mutex& mutex() { return mutex_; }

  // A rounded clip the shape is drawn inside, in the shape's pixels.
  struct Clip {
    RectF rect;
    CornerRadii radii;
    bool anti_alias = true;
  };

  // The coverage of the rounded rectangle rect (in pixels, its left and top
  // already within [0, 1) of a whole pixel) drawn with paint's style, width,
  // caps, joins and anti-aliasing, inside clip when given: what Cairo's own
  // fill or stroke covers. Null when the shape is too large to keep. Valid
  // until the next call. Caller holds mutex().
  const Mask* RoundRect(const RectF& rect, const CornerRadii& radii, const Paint& paint, const Clip* clip);

  size_t bytes() const { return bytes_; }

 private:
  struct Key {
    float left, top, right, bottom;
    CornerRadii radii;
    float stroke_width;
    PaintStyle style;
    StrokeCap cap;
    StrokeJoin join;
    bool anti_alias;
    bool clipped;
    RectF clip_rect;
    CornerRadii clip_radii;
    bool clip_anti_alias;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  std::mutex mutex_;
  std::unordered_map<Key, Mask, KeyHash> masks_;
  size_t bytes_ = 0;
};

}  // namespace zov::canvas::detail
