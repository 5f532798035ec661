#pragma once
// Internal: a cached run's coverage as a few 8-bit masks per placement on the
// pixel grid, so that drawing it again is one composite per mask instead of
// one per glyph. Cairo puts each glyph at its position rounded to whole
// pixels, so a placement is the glyphs' rounded positions relative to the
// first one's. Cairo composites an item's glyphs one by one, or adds them into
// one mask first when their boxes overlap; where glyphs share a pixel the
// order matters, so such glyphs go to a later mask ("layer"). Composited in
// order, the layers give exactly Cairo's pixels.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "glyph_runs.h"

namespace zov::canvas::detail {

class RunMasks {
 public:
  struct Layer {
    std::vector<uint32_t> bits;  // a8 rows, four-byte aligned, then kMaskSlack bytes
    int stride = 0;              // bytes per row
    int left = 0;                // top-left in pixels from the first glyph's
    int top = 0;
    int width = 0;
    int height = 0;
  };
  struct Mask {
    std::vector<int32_t> offsets;  // per glyph x, y in pixels from the first glyph's
    // Where Cairo's choice of how to composite an item mattered (its glyphs
    // share pixels), that choice followed the exact positions: per glyph x, y
    // in 1/256 pixel from the first glyph's pixel. Empty: any fraction.
    std::vector<int32_t> fixed;
    std::vector<Layer> layers;  // composited in order
    bool usable = false;        // false: Cairo draws this placement
  };

  // The mask for this placement (pixels: each glyph's rounded x, y;
  // positions: exact), or null.
  const Mask* Find(const std::vector<double>& positions, const std::vector<int32_t>& pixels) const;
  // Renders the placement's mask; nullptr when no more masks may be made for
  // this run. positions: each glyph's x, y in device pixels, as Cairo gets them.
  const Mask* Build(const GlyphRuns& glyphs, const std::vector<double>& positions,
                    const std::vector<int32_t>& pixels);
  size_t bytes() const { return bytes_; }
  int builds() const { return builds_; }
  // How many placements are drawn from a mask (the rest by Cairo).
  size_t usable() const {
    return size_t(std::count_if(masks_.begin(), masks_.end(), [](const Mask& m) { return m.usable; }));
  }

 private:
  static constexpr size_t kPlacements = 2;  // a label drawn at two sub-pixel phases keeps both
  static constexpr int kBuilds = 8;         // then a run that keeps moving is left to Cairo

  std::vector<Mask> masks_;  // most recent last
  size_t bytes_ = 0;
  int builds_ = 0;
};

// Cairo's rounding of a glyph position to a whole pixel: halves go up.
inline int32_t GlyphPixel(double v) {
  const double up = v + 0.5;
  if (!(up > -1e9 && up < 1e9)) return INT32_MIN;  // far off any surface (or not a number)
  const auto pixel = static_cast<int32_t>(up);     // towards zero: one less below zero
  return pixel > up ? pixel - 1 : pixel;
}

}  // namespace zov::canvas::detail
