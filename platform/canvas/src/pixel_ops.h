#pragma once
// Internal: premultiplied pixel arithmetic and direct box fills, used where
// going through Cairo would cost more than the pixels themselves.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zov/canvas/color.h"

namespace zov::canvas::detail {

// Integer pixel box, right and bottom exclusive.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  PixelBox Intersect(const PixelBox& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  // The smallest box holding both; an empty one adds nothing.
  PixelBox Union(const PixelBox& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
};

inline uint32_t Premultiply(Color c) {
  uint32_t a = AlphaOf(c);
  if (a == 255) return c;
  auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (mul(RedOf(c)) << 16) | (mul(GreenOf(c)) << 8) | mul(BlueOf(c));
}

inline Color Unpremultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto div = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
  return (a << 24) | (div((p >> 16) & 0xFF) << 16) | (div((p >> 8) & 0xFF) << 8) | div(p & 0xFF);
}

// The pixels whose centres lie inside [lo, hi): what a hard-edged fill covers.
inline void PixelSpan(double lo, double hi, int* first, int* end) {
  *first = int(std::ceil(lo - 0.5));
  *end = int(std::ceil(hi - 0.5));
}

// Source-over of one premultiplied colour onto a box of 32-bit pixels.
inline void BlendBox(uint8_t* base, int stride, const PixelBox& box, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 0 || box.IsEmpty()) return;
  const int width = box.right - box.left;
  for (int y = box.top; y < box.bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride) + box.left;
    if (a == 255) {
      std::fill(row, row + width, src);
      continue;
    }
    const uint32_t keep = 255 - a;
    for (int x = 0; x < width; ++x) {
      uint32_t d = row[x];
      // Per channel d * keep / 255, rounded, two channels at a time.
      uint32_t rb = (d & 0x00FF00FF) * keep + 0x00800080;
      rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
      uint32_t ag = ((d >> 8) & 0x00FF00FF) * keep + 0x00800080;
      ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
      row[x] = src + (rb | ag);
    }
  }
}

}  // namespace zov::canvas::detail
