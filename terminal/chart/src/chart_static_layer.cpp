// The static layer: painted into the frame, the pixels it left unlike the
// background kept, and those copied over the next frame's clear while its
// inputs stay the same. The frames, dotted grid, axes and their texts are
// drawn once instead of every frame.
#include "chart_static_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chart_paint_support.h"
#include "zov/canvas/canvas.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::CanvasSaver;
using zov::canvas::RectF;

namespace {

// The first column from x on whose pixel is unlike the background, or right.
// Most of a row is background when the layer is read, so eight pixels are
// compared at a time.
int SkipBackground(const uint32_t* row, int x, int right, uint32_t background) {
#if defined(__SSE2__)
  const __m128i bg = _mm_set1_epi32(static_cast<int>(background));
  for (; x + 8 <= right; x += 8) {
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), bg);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4)), bg);
    if (_mm_movemask_epi8(_mm_and_si128(a, b)) != 0xFFFF) break;
  }
#endif
  while (x < right && row[x] == background) ++x;
  return x;
}

}  // namespace

ChartStaticLayerKey MakeStaticLayerKey(const CKLineCharts& c, const zov::uikit::RECT& rc) {
  ChartStaticLayerKey key;
  key.left = rc.left, key.top = rc.top, key.right = rc.right, key.bottom = rc.bottom;
  key.ctrl = c.m_ctrlRect;
  key.main_x = c.m_mainPaneX, key.main_y = c.m_mainPaneY, key.main_w = c.m_mainPaneW,
  key.main_h = c.m_mainPaneH;
  key.sub_rects = c.m_subPaneRects;
  key.sub_codes = c.m_subPaneList;
  for (int code : c.m_subPaneList) key.sub_scales.push_back(CKLineCharts_SubScale(c, code));
  key.price_max = c.m_priceMax, key.price_min = c.m_priceMin;
  key.price_format = c.m_priceFormat;
  key.first = c.m_firstVisible, key.last = c.m_lastVisible, key.period = c.m_periodIndex;
  key.slot_width = c.m_slotWidth, key.body_width = c.m_bodyWidth;
  key.has_bars = !c.m_bars.empty(), key.has_bar_map = !c.m_barMap.empty();
  // The time axis finds each period start's bar among all bars; a start
  // lands in view only by the times from the bar before the first visible one on.
  uint64_t hash = 0xCBF29CE484222325ULL;
  const int from = std::max(0, c.m_firstVisible - 1),
            to = std::min<int>(c.m_lastVisible, int(c.m_bars.size()) - 1);
  for (int i = from; i <= to; ++i) hash = MixLayerHash(hash, static_cast<uint64_t>(c.m_bars[i].time));
  hash = MixLayerHash(hash, static_cast<uint64_t>(c.m_bars.size()));
  for (const auto* starts : {&c.m_dayStarts, &c.m_weekStarts, &c.m_monthStarts}) {
    hash = MixLayerHash(hash, starts->size());
    for (int64_t t : *starts) hash = MixLayerHash(hash, static_cast<uint64_t>(t));
  }
  key.times_hash = hash;
  key.title = CKLineCharts_ShownTitle(c);
  key.period_button = c.m_showPeriodButton;
  key.measurer = &c.Measurer();
  key.scale_labels = CKLineCharts_ScaleLabelsShown(c);
  std::memcpy(key.palette.data(), &Palette(), key.palette.size());
  return key;
}

bool ChartStaticLayer::CopyInto(const ChartStaticLayerKey& key, uint32_t* out, ptrdiff_t stride, int x0,
                                int y0, int left, int top, int right, int bottom) {
  Kept* const layer = Find(key);
  if (layer == nullptr) return false;
  layer->used = frames;
  CopySpans(*layer, out, stride, x0, y0, left, top, right, bottom);
  return true;
}

void ChartStaticLayer::CopySpans(const Kept& layer, uint32_t* out, ptrdiff_t stride, int x0, int y0, int left,
                                 int top, int right, int bottom) {
  for (const auto& span : layer.spans) {
    if (span.row < top || span.row >= bottom) continue;
    const int from = std::max(left, span.left), to = std::min(right, span.right);
    if (from >= to) continue;
    std::memcpy(out + (span.row - y0) * stride + (from - x0),
                layer.pixels.data() + span.offset + (from - span.left), size_t(to - from) * 4);
  }
}

void CKLineCharts::PaintStaticLayer(Canvas& canvas) {
  PaintPaneFrames(canvas);
  PaintTitle(canvas);
  if (m_bars.empty()) return;
  PaintPriceScale(canvas);
  PaintSubPaneAxes(canvas);
  PaintTimeAxis(canvas);
}

bool CKLineCharts::PaintCachedStaticLayer(Canvas& canvas, const zov::uikit::RECT& rc, bool keep_now) {
  // Pixels are read and written straight, which matches the canvas for
  // whole-pixel translations and clips only.
  zov::canvas::Surface& target = canvas.surface();
  const auto shift = canvas.Translation();
  const RectF clip = canvas.ClipBounds();
  if (target.IsNull() || !OnPixelEdge(shift.x) || !OnPixelEdge(shift.y) || !OnPixelEdge(clip.left) ||
      !OnPixelEdge(clip.top) || !OnPixelEdge(clip.right) || !OnPixelEdge(clip.bottom))
    return false;
  // Device rows and columns of the control inside the clip.
  const int dx = int(shift.x), dy = int(shift.y);
  const int left = std::max({0, int(clip.left) + dx, rc.left + dx});
  const int top = std::max({0, int(clip.top) + dy, rc.top + dy});
  const int right = std::min({target.width(), int(clip.right) + dx, rc.right + dx});
  const int bottom = std::min({target.height(), int(clip.bottom) + dy, rc.bottom + dy});
  const int origin_x = rc.left + dx, origin_y = rc.top + dy;
  const auto stride = ptrdiff_t(target.stride_bytes() / 4);

  ChartStaticLayerKey key = MakeStaticLayerKey(*this, rc);
  key.surface_w = target.width(), key.surface_h = target.height(), key.shift_x = dx, key.shift_y = dy;
  if (!m_staticLayer) m_staticLayer = std::make_unique<ChartStaticLayer>();
  ChartStaticLayer& layer = *m_staticLayer;
  ++layer.frames;
  if (ChartStaticLayer::Kept* kept = layer.Find(key)) {
    kept->used = layer.frames;
    layer.Remember(key);
    if (m_textRuns != nullptr) m_textRuns->insert(m_textRuns->end(), kept->runs.begin(), kept->runs.end());
    if (left >= right || top >= bottom) return true;
    auto* const out = reinterpret_cast<uint32_t*>(target.data());  // flushes pending drawing first
    // The spans are in the control's coordinates.
    ChartStaticLayer::CopySpans(*kept, out, stride, -origin_x, -origin_y, left - origin_x, top - origin_y,
                                right - origin_x, bottom - origin_y);
    target.MarkDirty();
    return true;
  }

  // Painted anew into the frame. Reading what it drew costs a pass over the
  // control, so that is done once the inputs were seen in one of the two
  // frames before: while they change every frame (a drag, a scale moved by
  // each tick) nothing is read, unless a kept pane repaints from it.
  const bool settled = keep_now || layer.Recent(key);
  layer.Remember(key);
  // Kept only when the clip held all of the control that lies on the surface.
  const bool whole = left == std::max(0, origin_x) && top == std::max(0, origin_y) &&
                     right == std::min(target.width(), rc.right + dx) &&
                     bottom == std::min(target.height(), rc.bottom + dy) && left < right && top < bottom;
  if (!settled || !whole) {
    PaintStaticLayer(canvas);
    return true;
  }
  ChartStaticLayer::Kept& slot = layer.Slot();
  slot.valid = false;
  slot.runs.clear();
  const uint32_t background = target.RawPixelAt(left, top);
  auto* const frame_runs = m_textRuns;
  m_textRuns = &slot.runs;
  PaintStaticLayer(canvas);
  m_textRuns = frame_runs;
  if (m_textRuns != nullptr) m_textRuns->insert(m_textRuns->end(), slot.runs.begin(), slot.runs.end());
  slot.spans.clear();
  slot.pixels.clear();
  // Runs closer than this are kept as one: a dotted grid row is one copy.
  constexpr int kJoin = 16;
  const auto* const in = reinterpret_cast<const uint32_t*>(target.data());
  for (int y = top; y < bottom; ++y) {
    const uint32_t* const row = in + y * stride;
    int x = left;
    while (x < right) {
      x = SkipBackground(row, x, right, background);
      if (x >= right) break;
      const int from = x;
      int last = x;  // last pixel unlike the background
      for (; x < right && x - last <= kJoin; ++x) {
        if (row[x] != background) last = x;
      }
      slot.spans.push_back({y - origin_y, from - origin_x, last + 1 - origin_x, slot.pixels.size()});
      slot.pixels.insert(slot.pixels.end(), row + from, row + last + 1);
      x = last + 1;
    }
  }
  slot.key = std::move(key);
  slot.valid = true;
  slot.used = layer.frames;
  ++layer.paints;
  return true;
}

}  // namespace quorvel::chart
