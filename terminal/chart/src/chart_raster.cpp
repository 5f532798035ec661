#include "chart_raster.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::chart {

ChartRaster::ChartRaster(zov::canvas::Canvas& canvas) : surface_(&canvas.surface()) {
  pixels_ = surface_->data();  // flushes pending drawing first
  stride_ = surface_->stride_bytes();
  const auto t = canvas.Translation();
  tx_ = t.x;
  ty_ = t.y;
  const auto clip = canvas.ClipBounds();
  clip_left_ = std::max(0, static_cast<int>(std::floor(clip.left + tx_)));
  clip_top_ = std::max(0, static_cast<int>(std::floor(clip.top + ty_)));
  clip_right_ = std::min(surface_->width(), static_cast<int>(std::ceil(clip.right + tx_)));
  clip_bottom_ = std::min(surface_->height(), static_cast<int>(std::ceil(clip.bottom + ty_)));
}

ChartRaster::~ChartRaster() {
  if (pixels_ != nullptr) surface_->MarkDirty();
}

namespace {

inline uint32_t Div255(uint32_t x) {
  return (x + 1 + (x >> 8)) >> 8;
}

// Pixel positions stay far inside int; anything beyond this is off every surface.
constexpr float kFar = 1e7f;

inline bool Near(float v) {
  return v > -kFar && v < kFar;
}

// floor and ceil for |v| < kFar, without a library call per pixel.
inline float FloorF(float v) {
  const float t = static_cast<float>(static_cast<int>(v));
  return t > v ? t - 1 : t;
}
inline int FloorInt(float v) {
  return static_cast<int>(FloorF(v));
}
inline int CeilInt(float v) {
  const int i = static_cast<int>(v);
  return static_cast<float>(i) < v ? i + 1 : i;
}

// The correctly rounded square root of v >= 0, without the library's
// error handling for negative arguments.
inline float SqrtF(float v) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
  return std::sqrt(v);
#endif
}

// A straight colour split into two-lane words (alpha and green, red and
// blue), kept as a value so that it stays in registers while pixels are written.
struct Pen {
  explicit Pen(uint32_t color)
      : rb(color & 0x00FF00FFu),
        ag(((color >> 8) & 0x00FF00FFu) | 0x00FF0000u),
        alpha(static_cast<float>(color >> 24)) {}
  uint32_t rb, ag;
  float alpha;  // 0..255
};

// Source-over at alpha a (1..255), two channels per word, each lane rounding
// as Div255 does; the alpha lane as a channel of value 255 gives
// a + Div255(dst_alpha * (255 - a)).
inline void BlendPixel(uint32_t* p, const Pen& pen, uint32_t a) {
  const uint32_t d = *p, keep = 255 - a;
  uint32_t rb = pen.rb * a + (d & 0x00FF00FFu) * keep;
  uint32_t ag = pen.ag * a + ((d >> 8) & 0x00FF00FFu) * keep;
  rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  ag = (ag + 0x00010001u + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  *p = ag | rb;
}

// Source-over at one alpha over runs of pixels: a band or a disc mostly lies
// over one background colour, so the last result is reused while the
// destination repeats (the same arithmetic, done once per colour met).
class RunBlender {
 public:
  RunBlender(const Pen& pen, uint32_t alpha) : pen_(pen), alpha_(alpha) {}
  void operator()(uint32_t* p) {
    if (*p != last_dst_ || !have_) {
      last_dst_ = *p;
      BlendPixel(p, pen_, alpha_);
      last_out_ = *p;
      have_ = true;
      return;
    }
    *p = last_out_;
  }

 private:
  const Pen& pen_;
  uint32_t alpha_;
  uint32_t last_dst_ = 0, last_out_ = 0;
  bool have_ = false;
};

#if defined(__SSE2__)
// B, G, R and 255 for alpha of two pixels as 16-bit lanes.
inline __m128i SourceLanes(const Pen& pen) {
  const auto b = static_cast<short>(pen.rb & 0xFF), g = static_cast<short>(pen.ag & 0xFF),
             r = static_cast<short>((pen.rb >> 16) & 0xFF);
  return _mm_set_epi16(255, r, g, b, 255, r, g, b);
}

// Two pixels' 16-bit lanes at alphas first and second, each channel rounding
// as Div255 does (an alpha of 0 leaves its pixel as it was).
inline __m128i BlendTwo(__m128i dst, __m128i src, uint32_t first, uint32_t second) {
  __m128i a = _mm_cvtsi32_si128(static_cast<int>(first | (second << 16)));
  a = _mm_unpacklo_epi16(a, a);
  a = _mm_unpacklo_epi32(a, a);
  const __m128i x =
      _mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), a)));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two neighbouring pixels in one go.
inline void BlendTwoAdjacent(uint32_t* p, __m128i src, uint32_t a0, uint32_t a1) {
  const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i out = BlendTwo(_mm_unpacklo_epi8(d, _mm_setzero_si128()), src, a0, a1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(out, out));
}

// Two pixels a row apart (a shallow line's pair) in one go.
inline void BlendTwoApart(uint32_t* p, uint32_t* q, __m128i src, uint32_t a0, uint32_t a1) {
  const __m128i d =
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*p)), _mm_cvtsi32_si128(static_cast<int>(*q)));
  const __m128i out = BlendTwo(_mm_unpacklo_epi8(d, _mm_setzero_si128()), src, a0, a1);
  const __m128i packed = _mm_packus_epi16(out, out);
  *p = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
  *q = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
}

// Four neighbouring pixels in one go.
inline void BlendFour(uint32_t* p, __m128i src, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lo = BlendTwo(_mm_unpacklo_epi8(d, _mm_setzero_si128()), src, a0, a1);
  const __m128i hi = BlendTwo(_mm_unpackhi_epi8(d, _mm_setzero_si128()), src, a2, a3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
}
#endif

// Narrows a row's columns [from, to] to those whose centre may lie within
// sqrt(room) of cx; a pixel left in still takes the caller's exact test, the
// one-pixel margin keeps rounding from dropping any.
inline void NarrowToCircle(float cx, float room, int& from, int& to) {
  if (!(room > 0)) {
    to = from - 1;
    return;
  }
  const float half = std::sqrt(room);
  from = std::max(from, FloorInt(cx - half - 0.5f) - 1);
  to = std::min(to, CeilInt(cx + half - 0.5f) + 1);
}

inline void BlendCover(uint32_t* p, const Pen& pen, float coverage) {
  if (coverage <= 0) return;
  const auto a = static_cast<uint32_t>(pen.alpha * std::min(coverage, 1.0f) + 0.5f);
  if (a != 0) BlendPixel(p, pen, a);
}
}  // namespace

// The dash pattern's place, held in registers while a segment is walked (the
// pixel stores could otherwise touch it, so it would be reloaded per pixel)
// and handed back when the segment ends.
struct ChartRaster::DashCursor {
  explicit DashCursor(ChartRaster& raster)
      : owner(raster), dash(raster.dash_), index(raster.dash_index_), left(raster.dash_left_) {}
  ~DashCursor() {
    owner.dash_index_ = index;
    owner.dash_left_ = left;
  }
  DashCursor(const DashCursor&) = delete;
  DashCursor& operator=(const DashCursor&) = delete;
  // Walks the pattern (two lengths or more) by one pixel step; true while the pattern is on.
  bool On(float step) {
    const bool on = index % 2 == 0;
    left -= step;
    while (left <= 0) {
      if (++index == dash.size()) index = 0;
      left += std::max(dash[index], 0.5f);
    }
    return on;
  }
  ChartRaster& owner;
  const std::span<const float> dash;
  size_t index;
  float left;
};

// A solid line's stand-in: always on, nothing to hand back.
struct ChartRaster::SolidCursor {
  explicit SolidCursor(ChartRaster&) {}
  static bool On(float) { return true; }
};

// What every segment of one polyline shares, worked out once and kept in
// registers (members would be reloaded after each pixel store).
struct ChartRaster::LineInk {
  LineInk(const ChartRaster& raster, uint32_t color)
      : pen(color),
        origin(reinterpret_cast<uint32_t*>(raster.pixels_)),
        stride(raster.stride_ / 4),
        a_full(static_cast<uint32_t>(pen.alpha + 0.5f)) {
#if defined(__SSE2__)
    lanes = SourceLanes(pen);
#endif
  }
  Pen pen;
  uint32_t* origin;
  ptrdiff_t stride;  // in pixels
  uint32_t a_full;
#if defined(__SSE2__)
  __m128i lanes;
#endif
};

// One segment by the classic two-pixel coverage walk along its major axis;
// pixel centres sit at +0.5 as in the general rasteriser. Only the part inside
// the clip is walked (a dashed line still counts its steps outside).
[[gnu::always_inline]] inline void ChartRaster::Segment(float x0, float y0, float x1, float y1, float weight,
                                                        bool last, const LineInk& ink) {
  x0 += tx_ - 0.5f, x1 += tx_ - 0.5f, y0 += ty_ - 0.5f, y1 += ty_ - 0.5f;
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  if (steep) std::swap(x0, y0), std::swap(x1, y1);
  if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
  if (!Near(x0) || !Near(x1)) return;
  const bool dashed = dash_.size() >= 2;
  SegmentWalk walk{};
  // Major axis: columns (rows when steep); minor axis: the other one.
  walk.major_lo = steep ? clip_top_ : clip_left_;
  walk.major_hi = steep ? clip_bottom_ : clip_right_;
  walk.minor_lo = steep ? clip_left_ : clip_top_;
  walk.minor_hi = steep ? clip_right_ : clip_bottom_;
  walk.first = FloorInt(x0 + 0.5f);
  walk.end = FloorInt(x1 + 0.5f) - (last ? 0 : 1);
  // Wholly beside the clip across the minor axis: nothing to draw. With
  // |gradient| <= 1 the band reaches less than weight + 2 beyond the ends.
  const float lo = std::min(y0, y1), hi = std::max(y0, y1), reach = weight + 4;
  const bool beside =
      Near(lo) && Near(hi) &&
      (hi + reach < static_cast<float>(walk.minor_lo) || lo - reach > static_cast<float>(walk.minor_hi));
  if (!dashed) {
    walk.first = std::max(walk.first, walk.major_lo);
    walk.end = std::min(walk.end, walk.major_hi - 1);
    if (walk.first > walk.end || beside) return;
  }
  walk.x0 = x0;
  walk.y0 = y0;
  const float dx = x1 - x0;
  walk.gradient = dx < 1e-6f ? 0 : (y1 - y0) / dx;
  // A slanted line crosses more rows per column: keep its visible weight.
  walk.step = std::sqrt(1 + walk.gradient * walk.gradient);
  walk.w = weight * walk.step;
  // The wide walk stays within a pixel of the two ends, which must be near.
  if (walk.w > 1.0f && (!Near(y0) || !Near(y1))) return;
  // A dashed walk's pattern moves on by every pixel step, drawn or not.
  auto move_pattern = [&](int from, int to) {
    DashCursor dash(*this);
    for (int x = from; x <= to; ++x) dash.On(walk.step);
  };
  if (dashed && (beside || walk.end < walk.major_lo || walk.first >= walk.major_hi)) {
    move_pattern(walk.first, walk.end);
    return;
  }
  // Rows before and after the clip only move the pattern on.
  const int past_end = walk.end;
  if (dashed) {
    move_pattern(walk.first, walk.major_lo - 1);
    walk.first = std::max(walk.first, walk.major_lo);
    walk.end = std::min(walk.end, walk.major_hi - 1);
  }
  const bool inside = WalkInside(walk);
  if (steep) {
    if (dashed) {
      inside ? WalkSegment<true, true, true>(walk, ink) : WalkSegment<true, true, false>(walk, ink);
    } else {
      inside ? WalkSegment<true, false, true>(walk, ink) : WalkSegment<true, false, false>(walk, ink);
    }
  } else {
    if (dashed) {
      inside ? WalkSegment<false, true, true>(walk, ink) : WalkSegment<false, true, false>(walk, ink);
    } else {
      inside ? WalkSegment<false, false, true>(walk, ink) : WalkSegment<false, false, false>(walk, ink);
    }
  }
  if (dashed) move_pattern(walk.end + 1, past_end);
}

// Whether every pixel the walk may touch lies inside the clip, so that the
// walk can leave out its per-pixel clip tests. The line's position along the
// walk is monotonic (each float step rounds monotonically), so its two ends
// bound it.
[[gnu::always_inline]] inline bool ChartRaster::WalkInside(const SegmentWalk& s) const {
  if (s.first > s.end || s.first < s.major_lo || s.end >= s.major_hi) return false;
  const float ya = s.y0 + s.gradient * (static_cast<float>(s.first) - s.x0);
  const float yb = s.y0 + s.gradient * (static_cast<float>(s.end) - s.x0);
  if (!Near(ya) || !Near(yb)) return false;
  const float lo = std::min(ya, yb), hi = std::max(ya, yb);
  if (s.w <= 1.0f) return FloorInt(lo) >= s.minor_lo && FloorInt(hi) + 1 < s.minor_hi;
  const float half = s.w / 2;
  // One pixel to spare past the band: four side by side may be blended at once.
  return FloorInt(lo + 0.5f - half) >= s.minor_lo && CeilInt(hi + 0.5f + half) + 1 <= s.minor_hi;
}

// A clipped segment's walk, kept out of line: most segments take the inside walk.
template <bool kSteep, bool kDashed, bool kInside>
void ChartRaster::WalkSegment(const SegmentWalk& s, const LineInk& ink) {
  WalkRows<kSteep, kDashed, kInside>(s, ink);
}

// The walk itself, compiled per axis, dash and clip so that the common
// solid walk inside the clip carries no per-pixel tests for any of them.
template <bool kSteep, bool kDashed, bool kInside>
[[gnu::always_inline]] inline void ChartRaster::WalkRows(const SegmentWalk& s, const LineInk& ink) {
  std::conditional_t<kDashed, DashCursor, SolidCursor> dash(*this);
  if (s.w <= 1.0f) {
    WalkThinRows<kSteep, kDashed, kInside>(s, ink, dash);
  } else {
    WalkWideRows<kSteep, kDashed, kInside>(s, ink, dash);
  }
}

// A pen of a pixel or less: each row's pixel and the one after it share the cover.
template <bool kSteep, bool kDashed, bool kInside, typename Cursor>
[[gnu::always_inline]] inline void ChartRaster::WalkThinRows(const SegmentWalk& s, const LineInk& ink,
                                                             Cursor& dash) {
  const Pen& pen = ink.pen;
  const int major_lo = s.major_lo, major_hi = s.major_hi, minor_lo = s.minor_lo, minor_hi = s.minor_hi;
  const float x0 = s.x0, y0 = s.y0, gradient = s.gradient, step = s.step;
  // Pixel (col, row) along the walk.
  const ptrdiff_t col_step = kSteep ? ink.stride : 1, row_step = kSteep ? 1 : ink.stride;
  auto* const origin = ink.origin;
  // Off the clip along the major axis (a dashed walk only).
  auto off = [&](int x) { return kDashed && !kInside && (x < major_lo || x >= major_hi); };
  const float a = pen.alpha * s.w;
  const auto a_full = static_cast<uint32_t>(a + 0.5f);
  for (int x = s.first; x <= s.end; ++x) {
    if (kDashed && (!dash.On(step) || off(x))) continue;
    const float y = y0 + gradient * (static_cast<float>(x) - x0);
    if (!kInside && !Near(y)) continue;
    // Inside the clip y >= 0, which truncation floors.
    const float fy = kInside ? static_cast<float>(static_cast<int>(y)) : FloorF(y);
    const float frac = y - fy;
    const int iy = static_cast<int>(fy);
    const auto a1 = static_cast<uint32_t>(a * frac + 0.5f), a0 = a_full - a1;
    uint32_t* p = origin + x * col_step + iy * row_step;
#if defined(__SSE2__)
    if constexpr (kInside) {
      // Both pixels lie inside: one step for the two (an alpha of 0 keeps its pixel).
      if (kSteep) {
        BlendTwoAdjacent(p, ink.lanes, a0, a1);
      } else {
        BlendTwoApart(p, p + row_step, ink.lanes, a0, a1);
      }
      continue;
    }
#endif
    if (a0 != 0 && (kInside || (iy >= minor_lo && iy < minor_hi))) BlendPixel(p, pen, a0);
    if (a1 != 0 && (kInside || (iy + 1 >= minor_lo && iy + 1 < minor_hi))) BlendPixel(p + row_step, pen, a1);
  }
}

// Wider than a pixel: a solid core with soft edges.
template <bool kSteep, bool kDashed, bool kInside, typename Cursor>
[[gnu::always_inline]] inline void ChartRaster::WalkWideRows(const SegmentWalk& s, const LineInk& ink,
                                                             Cursor& dash) {
  const Pen& pen = ink.pen;
  const int major_lo = s.major_lo, major_hi = s.major_hi, minor_lo = s.minor_lo, minor_hi = s.minor_hi;
  const float x0 = s.x0, y0 = s.y0, gradient = s.gradient, step = s.step;
  // Pixel (col, row) along the walk.
  const ptrdiff_t col_step = kSteep ? ink.stride : 1, row_step = kSteep ? 1 : ink.stride;
  auto* const origin = ink.origin;
  // Off the clip along the major axis (a dashed walk only).
  auto off = [&](int x) { return kDashed && !kInside && (x < major_lo || x >= major_hi); };
  const float half = s.w / 2;
  const uint32_t a_full = ink.a_full;
#if defined(__SSE2__)
  const __m128i src_lanes = ink.lanes;
#endif
  // The row's position counts up in floats, which is exact for whole numbers.
  auto xf = static_cast<float>(s.first);
  for (int x = s.first; x <= s.end; ++x, xf += 1.0f) {
    if (kDashed && (!dash.On(step) || off(x))) continue;
    const float y = y0 + gradient * (xf - x0);
    const float top = y + 0.5f - half, bottom = y + 0.5f + half;
    uint32_t* const column = origin + x * col_step;
    if (kInside) {
      // The top lies at or right of the clip's start, so truncation floors it;
      // a band of two pixels (three shallow) takes no ceiling either.
      const int r0 = static_cast<int>(top);
      const auto inner = static_cast<float>(r0 + 1);
      uint32_t* p = column + r0 * row_step;
      const auto a_top = static_cast<uint32_t>(pen.alpha * (inner - top) + 0.5f);
#if defined(__SSE2__)
      if (bottom > inner && bottom <= inner + 1.0f) {
        const auto a_bottom = static_cast<uint32_t>(pen.alpha * (bottom - inner) + 0.5f);
        if (kSteep) {
          BlendTwoAdjacent(p, src_lanes, a_top, a_bottom);
        } else {
          BlendTwoApart(p, p + row_step, src_lanes, a_top, a_bottom);
        }
        continue;
      }
      if (!kSteep && bottom > inner + 1.0f && bottom <= inner + 2.0f) {
        const auto a_bottom = static_cast<uint32_t>(pen.alpha * (bottom - (inner + 1.0f)) + 0.5f);
        const __m128i zero = _mm_setzero_si128();
        uint32_t* const q = p + row_step;
        uint32_t* const r = q + row_step;
        const __m128i d = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*p)),
                                                                _mm_cvtsi32_si128(static_cast<int>(*q))),
                                             _mm_cvtsi32_si128(static_cast<int>(*r)));
        const __m128i lo = BlendTwo(_mm_unpacklo_epi8(d, zero), src_lanes, a_top, a_full);
        const __m128i hi = BlendTwo(_mm_unpackhi_epi8(d, zero), src_lanes, a_bottom, 0);
        const __m128i packed = _mm_packus_epi16(lo, hi);
        *p = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        *q = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
        *r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        continue;
      }
      const int r1 = CeilInt(bottom);
      if (kSteep && r1 - r0 >= 3 && r1 - r0 <= 4) {
        const auto a_bottom = static_cast<uint32_t>(pen.alpha * (bottom - static_cast<float>(r1 - 1)) + 0.5f);
        BlendFour(p, src_lanes, a_top, a_full, r1 - r0 == 3 ? a_bottom : a_full, r1 - r0 == 3 ? 0 : a_bottom);
        continue;
      }
#endif
      // Wider bands (and the rare narrower one) take the general walk below,
      // whose clip tests the inside walk leaves out.
    }
    const int r0 = FloorInt(top), r1 = CeilInt(bottom);
    if (r1 - r0 >= 2 && (kInside || (r0 >= minor_lo && r1 <= minor_hi))) {
      // Inside the clip: the first row is covered from top down, the last
      // up to bottom, the rows between whole.
      uint32_t* p = column + r0 * row_step;
      const auto a_top = static_cast<uint32_t>(pen.alpha * (static_cast<float>(r0 + 1) - top) + 0.5f);
      const auto a_bottom = static_cast<uint32_t>(pen.alpha * (bottom - static_cast<float>(r1 - 1)) + 0.5f);
#if defined(__SSE2__)
      if (kSteep) {
        if (r1 - r0 == 2) {
          BlendTwoAdjacent(p, src_lanes, a_top, a_bottom);
          continue;
        }
        if (r1 - r0 <= 4 && (kInside || r0 + 4 <= minor_hi)) {
          BlendFour(p, src_lanes, a_top, a_full, r1 - r0 == 3 ? a_bottom : a_full,
                    r1 - r0 == 3 ? 0 : a_bottom);
          continue;
        }
      }
#endif
      if (a_top != 0) BlendPixel(p, pen, a_top);
      p += row_step;
      if (a_full != 0) {
        for (int row = r0 + 1; row < r1 - 1; ++row, p += row_step) BlendPixel(p, pen, a_full);
      } else {
        p += (r1 - r0 - 2) * row_step;
      }
      if (a_bottom != 0) BlendPixel(p, pen, a_bottom);
      continue;
    }
    const int row_first = kInside ? r0 : std::max(r0, minor_lo),
              row_end = kInside ? r1 : std::min(r1, minor_hi);
    uint32_t* p = column + row_first * row_step;
    for (int row = row_first; row < row_end; ++row, p += row_step) {
      BlendCover(p, pen, std::min<float>(bottom, row + 1) - std::max<float>(top, row));
    }
  }
}

// A segment whose two ends lie well inside the clip: every pixel its walk
// touches does too, so it skips the clip and range tests of Segment.
template <bool kDashed>
[[gnu::always_inline]] inline void ChartRaster::InsideSegment(float x0, float y0, float x1, float y1,
                                                              float weight, bool last, const LineInk& ink) {
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  if (steep) std::swap(x0, y0), std::swap(x1, y1);
  if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
  SegmentWalk walk{};
  // Both ends lie right of and below the clip's start: truncation floors.
  walk.first = static_cast<int>(x0 + 0.5f);
  walk.end = static_cast<int>(x1 + 0.5f) - (last ? 0 : 1);
  if (walk.first > walk.end) return;
  walk.x0 = x0;
  walk.y0 = y0;
  const float dx = x1 - x0;
  walk.gradient = dx < 1e-6f ? 0 : (y1 - y0) / dx;
  walk.step = SqrtF(1 + walk.gradient * walk.gradient);
  walk.w = weight * walk.step;
  steep ? WalkRows<true, kDashed, true>(walk, ink) : WalkRows<false, kDashed, true>(walk, ink);
}

template <bool kDashed>
void ChartRaster::PolylineWalk(std::span<const zov::canvas::PointF> points, float weight, DashPhase* phases) {
  const LineInk ink(*this, color_);
  // Pixel centres sit at +0.5: the walk works on positions shifted by half a pixel.
  const float ox = tx_ - 0.5f, oy = ty_ - 0.5f;
  // The band and its walk reach less than weight + 3 pixels past a segment's
  // ends (|gradient| <= 1 along the major axis); NaN fails every test here.
  const float margin = std::max(weight, 0.0f) + 3;
  const float left = static_cast<float>(clip_left_) + margin,
              right = static_cast<float>(clip_right_) - margin, top = static_cast<float>(clip_top_) + margin,
              bottom = static_cast<float>(clip_bottom_) - margin;
  auto well_inside = [&](float x, float y) { return x >= left && x <= right && y >= top && y <= bottom; };
  float x0 = points[0].x + ox, y0 = points[0].y + oy;
  bool in0 = well_inside(x0, y0);
  for (size_t i = 1; i < points.size(); ++i) {
    if (kDashed && phases != nullptr) phases[i - 1] = DashPhase{dash_index_, dash_left_};
    const float x1 = points[i].x + ox, y1 = points[i].y + oy;
    const bool in1 = well_inside(x1, y1), last = i + 1 == points.size();
    if (in0 && in1) {
      InsideSegment<kDashed>(x0, y0, x1, y1, weight, last, ink);
    } else {
      Segment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, weight, last, ink);
    }
    x0 = x1, y0 = y1, in0 = in1;
  }
  if (kDashed && phases != nullptr) phases[points.size() - 1] = DashPhase{dash_index_, dash_left_};
}

void ChartRaster::Polyline(std::span<const zov::canvas::PointF> points, uint32_t color, float width,
                           std::span<const float> dash, const DashPhase* start,
                           std::vector<DashPhase>* phases) {
  if (pixels_ == nullptr || points.size() < 2) return;
  color_ = color;
  dash_ = dash;
  dash_index_ = 0;
  dash_left_ = dash.size() >= 2 ? std::max(dash[0], 0.5f) : 0;
  if (dash.size() >= 2) {
    if (start != nullptr && start->index < dash.size()) dash_index_ = start->index, dash_left_ = start->left;
    if (phases != nullptr) phases->resize(points.size());
    PolylineWalk<true>(points, width, phases != nullptr ? phases->data() : nullptr);
  } else {
    PolylineWalk<false>(points, width, nullptr);
  }
}

void ChartRaster::FillDisc(float cx, float cy, float radius, uint32_t color) {
  if (pixels_ == nullptr) return;
  cx += tx_, cy += ty_;
  if (!Near(cx) || !Near(cy) || !(radius < kFar)) return;
  const Pen pen(color);
  const float inner = std::max(0.0f, radius - 0.5f), outer2 = (radius + 0.5f) * (radius + 0.5f),
              inner2 = inner * inner;
  const int y_first = std::max(FloorInt(cy - radius - 1), clip_top_),
            y_last = std::min(CeilInt(cy + radius), clip_bottom_ - 1);
  const int x_first = std::max(FloorInt(cx - radius - 1), clip_left_),
            x_last = std::min(CeilInt(cx + radius), clip_right_ - 1);
  const auto a_full = static_cast<uint32_t>(pen.alpha + 0.5f);
  RunBlender whole(pen, a_full);
  for (int y = y_first; y <= y_last; ++y) {
    const float dy = y + 0.5f - cy, dy2 = dy * dy;
    uint32_t* row = PixelAt(0, y);
    int from = x_first, to = x_last;
    NarrowToCircle(cx, outer2 - dy2, from, to);
    for (int x = from; x <= to; ++x) {
      const float dx = x + 0.5f - cx, d2 = dx * dx + dy2;
      if (d2 >= outer2) continue;
      if (d2 <= inner2) {
        if (a_full != 0) whole(row + x);
      } else {
        BlendCover(row + x, pen, std::clamp(radius + 0.5f - std::sqrt(d2), 0.0f, 1.0f));
      }
    }
  }
}

void ChartRaster::StrokeRing(float cx, float cy, float radius, uint32_t color) {
  if (pixels_ == nullptr) return;
  cx += tx_, cy += ty_;
  if (!Near(cx) || !Near(cy) || !(radius < kFar)) return;
  const Pen pen(color);
  const float ring_out2 = (radius + 1) * (radius + 1), ring_in = std::max(0.0f, radius - 1),
              ring_in2 = ring_in * ring_in;
  const int y_first = std::max(FloorInt(cy - radius - 2), clip_top_),
            y_last = std::min(CeilInt(cy + radius + 1), clip_bottom_ - 1);
  const int x_first = std::max(FloorInt(cx - radius - 2), clip_left_),
            x_last = std::min(CeilInt(cx + radius + 1), clip_right_ - 1);
  for (int y = y_first; y <= y_last; ++y) {
    const float dy = y + 0.5f - cy, dy2 = dy * dy;
    uint32_t* row = PixelAt(0, y);
    int from = x_first, to = x_last;
    NarrowToCircle(cx, ring_out2 - dy2, from, to);
    for (int x = from; x <= to; ++x) {
      const float dx = x + 0.5f - cx, d2 = dx * dx + dy2;
      if (d2 >= ring_out2 || d2 <= ring_in2) continue;
      BlendCover(row + x, pen, std::clamp(1.0f - std::fabs(std::sqrt(d2) - radius), 0.0f, 1.0f));
    }
  }
}

void ChartRaster::BuildDotStamp(float fx, float fy, std::span<const DotLayer> layers) {
  stamp_.fx = fx;
  stamp_.fy = fy;
  stamp_.layers.assign(layers.begin(), layers.end());
  // A disc's pixels lie within radius + 1 of the centre's pixel, a ring's within radius + 1.5.
  int reach = 0;
  for (const auto& layer : layers)
    reach = std::max(reach, CeilInt(layer.radius + (layer.ring ? 1.5f : 1.0f)));
  stamp_.reach = reach;
  const int side = 2 * reach + 1;
  stamp_.alphas.assign(layers.size() * static_cast<size_t>(side * side), 0);
  stamp_.runs.clear();
  stamp_.row_first.assign(static_cast<size_t>(side), side);
  stamp_.row_last.assign(static_cast<size_t>(side), -1);
  // The same arithmetic as FillDisc and StrokeRing with the centre at (fx, fy):
  // x + 0.5 - cx there equals k + 0.5 - fx here exactly.
  uint8_t* out = stamp_.alphas.data();
  for (const auto& layer : layers) {
    const Pen pen(layer.color);
    const float radius = layer.radius;
    const auto a_full = static_cast<uint32_t>(pen.alpha + 0.5f);
    const float inner = std::max(0.0f, radius - 0.5f), outer2 = (radius + 0.5f) * (radius + 0.5f),
                inner2 = inner * inner;
    const float ring_out2 = (radius + 1) * (radius + 1), ring_in = std::max(0.0f, radius - 1),
                ring_in2 = ring_in * ring_in;
    auto cover = [&](float coverage) -> uint8_t {
      if (coverage <= 0) return 0;
      return static_cast<uint8_t>(static_cast<uint32_t>(pen.alpha * std::min(coverage, 1.0f) + 0.5f));
    };
    for (int ky = -stamp_.reach; ky <= stamp_.reach; ++ky) {
      const float dy = static_cast<float>(ky) + 0.5f - fy, dy2 = dy * dy;
      uint8_t* const row_alphas = out;
      int first = side, last = -1;
      for (int kx = -stamp_.reach; kx <= stamp_.reach; ++kx, ++out) {
        const float dx = static_cast<float>(kx) + 0.5f - fx, d2 = dx * dx + dy2;
        if (layer.ring) {
          if (d2 >= ring_out2 || d2 <= ring_in2) continue;
          *out = cover(std::clamp(1.0f - std::fabs(std::sqrt(d2) - radius), 0.0f, 1.0f));
        } else {
          if (d2 >= outer2) continue;
          *out = d2 <= inner2 ? static_cast<uint8_t>(a_full)
                              : cover(std::clamp(radius + 0.5f - std::sqrt(d2), 0.0f, 1.0f));
        }
        if (*out == 0) continue;
        first = std::min(first, kx + reach);
        last = std::max(last, kx + reach);
      }
      if (last < 0) continue;
      const auto r = static_cast<size_t>(ky + reach);
      stamp_.row_first[r] = std::min(stamp_.row_first[r], first);
      stamp_.row_last[r] = std::max(stamp_.row_last[r], last);
      stamp_.runs.push_back({static_cast<ptrdiff_t>(ky) * (stride_ / 4) + (first - reach),
                             static_cast<uint32_t>(&layer - layers.data()), last - first + 1,
                             static_cast<size_t>(row_alphas + first - stamp_.alphas.data())});
    }
  }
}

void ChartRaster::StackedDot(float cx, float cy, std::span<const DotLayer> layers) {
  if (pixels_ == nullptr || layers.empty()) return;
  layers = layers.first(std::min<size_t>(layers.size(), 4));
  cx += tx_, cy += ty_;
  if (!Near(cx) || !Near(cy)) return;
  for (const auto& layer : layers) {
    if (!(layer.radius < kFar)) return;
  }
  const int px = FloorInt(cx), py = FloorInt(cy);
  const float fx = cx - static_cast<float>(px), fy = cy - static_cast<float>(py);
  bool same = fx == stamp_.fx && fy == stamp_.fy && layers.size() == stamp_.layers.size();
  for (size_t n = 0; same && n < layers.size(); ++n) {
    same = layers[n].radius == stamp_.layers[n].radius && layers[n].ring == stamp_.layers[n].ring &&
           (layers[n].color >> 24) == (stamp_.layers[n].color >> 24);
  }
  if (!same) BuildDotStamp(fx, fy, layers);
  const int reach = stamp_.reach, side = 2 * reach + 1;
  const size_t plane = static_cast<size_t>(side * side);
  Pen pens[4] = {Pen(0), Pen(0), Pen(0), Pen(0)};
  const size_t count = layers.size();
  for (size_t n = 0; n < count; ++n) pens[n] = Pen(layers[n].color);
  const int y_first = std::max(py - reach, clip_top_), y_last = std::min(py + reach, clip_bottom_ - 1);
  const int x_first = std::max(px - reach, clip_left_), x_last = std::min(px + reach, clip_right_ - 1);
  if (y_first == py - reach && y_last == py + reach && x_first == px - reach && x_last == px + reach) {
    // Wholly inside the clip: the layers one after another over their touched pixels.
    // Each row of a layer four pixels at a time; an alpha of 0 among them
    // leaves its pixel as it was.
    uint32_t* const centre = PixelAt(px, py);
    const uint8_t* const alphas = stamp_.alphas.data();
#if defined(__SSE2__)
    __m128i lanes[4];
    for (size_t n = 0; n < count; ++n) lanes[n] = SourceLanes(pens[n]);
#endif
    for (const auto& run : stamp_.runs) {
      uint32_t* p = centre + run.offset;
      const uint8_t* a = alphas + run.alphas;
      int left = run.count;
#if defined(__SSE2__)
      for (; left >= 4; left -= 4, p += 4, a += 4) BlendFour(p, lanes[run.layer], a[0], a[1], a[2], a[3]);
      if (left >= 2) {
        BlendTwoAdjacent(p, lanes[run.layer], a[0], a[1]);
        left -= 2, p += 2, a += 2;
      }
#endif
      for (; left > 0; --left, ++p, ++a) {
        if (*a != 0) BlendPixel(p, pens[run.layer], *a);
      }
    }
    return;
  }
  // Per pixel the layers in order: each layer's pixels are its own, so this
  // equals drawing the layers one after another.
  for (int y = y_first; y <= y_last; ++y) {
    uint32_t* row = PixelAt(0, y);
    const auto r = static_cast<size_t>(y - py + reach);
    const uint8_t* mask = stamp_.alphas.data() + r * static_cast<size_t>(side) - (px - reach);
    const int from = std::max(x_first, px - reach + stamp_.row_first[r]),
              to = std::min(x_last, px - reach + stamp_.row_last[r]);
    for (int x = from; x <= to; ++x) {
      for (size_t n = 0; n < count; ++n) {
        const uint32_t a = mask[n * plane + static_cast<size_t>(x)];
        if (a != 0) BlendPixel(row + x, pens[n], a);
      }
    }
  }
}

namespace {

struct Vertex {
  float x, y;
};

// Keeps the part of a polygon on one side of an axis-parallel line
// (axis 0: x, 1: y; keep_above: coordinate >= at, else <= at).
int ClipPolygon(const Vertex* in, int count, Vertex* out, int axis, float at, bool keep_above) {
  int n = 0;
  auto coord = [axis](const Vertex& v) { return axis == 0 ? v.x : v.y; };
  auto inside = [&](const Vertex& v) { return keep_above ? coord(v) >= at : coord(v) <= at; };
  for (int k = 0; k < count; ++k) {
    const Vertex& cur = in[k];
    const Vertex& prev = in[k == 0 ? count - 1 : k - 1];
    const bool cur_in = inside(cur), prev_in = inside(prev);
    if (cur_in != prev_in) {
      const float t = (at - coord(prev)) / (coord(cur) - coord(prev));
      out[n++] =
          axis == 0 ? Vertex{at, prev.y + t * (cur.y - prev.y)} : Vertex{prev.x + t * (cur.x - prev.x), at};
    }
    if (cur_in) out[n++] = cur;
  }
  return n;
}

// The area of the triangle inside the unit square at (x, y).
float TriangleCoverage(const Vertex* tri, float x, float y) {
  Vertex a[8], b[8];
  int n = ClipPolygon(tri, 3, a, 0, x, true);
  n = ClipPolygon(a, n, b, 0, x + 1, false);
  n = ClipPolygon(b, n, a, 1, y, true);
  n = ClipPolygon(a, n, b, 1, y + 1, false);
  float twice = 0;
  for (int k = 0; k < n; ++k) {
    const Vertex& p = b[k];
    const Vertex& q = b[k + 1 == n ? 0 : k + 1];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::fabs(twice) * 0.5f;
}

}  // namespace

void ChartRaster::FillTriangle(zov::canvas::PointF a, zov::canvas::PointF b, zov::canvas::PointF c,
                               uint32_t color, bool anti_alias) {
  if (pixels_ == nullptr) return;
  Vertex tri[3] = {{a.x + tx_, a.y + ty_}, {b.x + tx_, b.y + ty_}, {c.x + tx_, c.y + ty_}};
  for (const auto& v : tri) {
    if (!Near(v.x) || !Near(v.y)) return;
  }
  // Counter-clockwise in pixel coordinates (y down), so that inside is >= 0 for every edge.
  const float area2 =
      (tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[2].x - tri[0].x) * (tri[1].y - tri[0].y);
  if (area2 == 0) return;
  if (area2 < 0) std::swap(tri[1], tri[2]);
  float edge_a[3], edge_b[3], edge_c[3];  // inside where a*x + b*y + c >= 0
  for (int k = 0; k < 3; ++k) {
    const Vertex& p = tri[k];
    const Vertex& q = tri[(k + 1) % 3];
    edge_a[k] = p.y - q.y;
    edge_b[k] = q.x - p.x;
    edge_c[k] = -(edge_a[k] * p.x + edge_b[k] * p.y);
  }
  float reach[3];
  for (int k = 0; k < 3; ++k) reach[k] = (std::fabs(edge_a[k]) + std::fabs(edge_b[k])) * 0.5f;
  const float min_x = std::min({tri[0].x, tri[1].x, tri[2].x}),
              max_x = std::max({tri[0].x, tri[1].x, tri[2].x});
  const float min_y = std::min({tri[0].y, tri[1].y, tri[2].y}),
              max_y = std::max({tri[0].y, tri[1].y, tri[2].y});
  const int x_first = std::max(FloorInt(min_x), clip_left_),
            x_last = std::min(CeilInt(max_x), clip_right_) - 1;
  const int y_first = std::max(FloorInt(min_y), clip_top_),
            y_last = std::min(CeilInt(max_y), clip_bottom_) - 1;
  const Pen pen(color);
  const auto a_full = static_cast<uint32_t>(pen.alpha + 0.5f);
  for (int y = y_first; y <= y_last; ++y) {
    uint32_t* row = PixelAt(0, y);
    const auto fy = static_cast<float>(y);
    for (int x = x_first; x <= x_last; ++x) {
      const auto fx = static_cast<float>(x);
      if (!anti_alias) {
        const float cx = fx + 0.5f, cy = fy + 0.5f;
        bool in = true;
        for (int k = 0; k < 3 && in; ++k) in = edge_a[k] * cx + edge_b[k] * cy + edge_c[k] >= 0;
        if (in && a_full != 0) BlendPixel(row + x, pen, a_full);
        continue;
      }
      // Whole when the square lies inside every edge, none when it lies outside one:
      // an edge's value changes by at most reach[k] from the centre to a corner.
      const float cx = fx + 0.5f, cy = fy + 0.5f;
      bool whole = true, none = false;
      for (int k = 0; k < 3; ++k) {
        const float at = edge_a[k] * cx + edge_b[k] * cy + edge_c[k];
        if (at <= -reach[k]) {
          none = true;
          break;
        }
        whole = whole && at >= reach[k];
      }
      if (none) continue;
      if (whole) {
        if (a_full != 0) BlendPixel(row + x, pen, a_full);
        continue;
      }
      BlendCover(row + x, pen, TriangleCoverage(tri, fx, fy));
    }
  }
}

void ChartRaster::FillStrip(float x0, float upper0, float lower0, float x1, float upper1, float lower1,
                            uint32_t color) {
  if (pixels_ == nullptr || !(x1 > x0)) return;
  x0 += tx_, x1 += tx_;
  upper0 += ty_, upper1 += ty_, lower0 += ty_, lower1 += ty_;
  if (!Near(x0) || !Near(x1)) return;
  const Pen pen(color);
  const auto a_full = static_cast<uint32_t>(pen.alpha + 0.5f);
  const int x_first = std::max(static_cast<int>(std::lround(x0)), clip_left_);
  const int x_end = std::min(static_cast<int>(std::lround(x1)), clip_right_);
  RunBlender whole(pen, a_full);
  for (int x = x_first; x < x_end; ++x) {
    const float t = (x + 0.5f - x0) / (x1 - x0);
    float top = upper0 + (upper1 - upper0) * t, bottom = lower0 + (lower1 - lower0) * t;
    if (top > bottom) std::swap(top, bottom);
    if (!Near(top) || !Near(bottom)) continue;
    const int first = std::max(FloorInt(top), clip_top_), past = std::min(CeilInt(bottom), clip_bottom_);
    // Rows from ceil(top) up to floor(bottom) are covered whole, the rest in part.
    const int whole_first = std::max(CeilInt(top), first), whole_past = std::min(FloorInt(bottom), past);
    const ptrdiff_t step = stride_ / 4;
    uint32_t* p = PixelAt(x, first);
    auto part = [&](int from, int to) {
      for (int y = from; y < to; ++y, p += step) {
        BlendCover(p, pen, std::min<float>(bottom, y + 1) - std::max<float>(top, y));
      }
    };
    if (whole_first >= whole_past) {
      part(first, past);
      continue;
    }
    part(first, whole_first);
    if (a_full != 0) {
      for (int y = whole_first; y < whole_past; ++y, p += step) whole(p);
    } else {
      p += (whole_past - whole_first) * step;
    }
    part(whole_past, past);
  }
}

}  // namespace quorvel::chart
