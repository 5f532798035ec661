// The static layer: painted into its own image once, then copied into each
// frame while its inputs stay the same. A copy costs what the clear it
// replaces costs; the frames, dashed grid, axes and their texts are saved.
#include "chart_static_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart_paint_support.h"
#include "zov/canvas/canvas.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::CanvasSaver;
using zov::canvas::RectF;

namespace {

uint64_t Mix(uint64_t hash, uint64_t value) {
  return (hash ^ value) * 0x100000001B3ULL;
}

bool Whole(float v) {
  return v == std::floor(v);
}

ChartStaticLayerKey MakeKey(const CKLineCharts& c, const zov::uikit::RECT& rc) {
  ChartStaticLayerKey key;
  key.left = rc.left, key.top = rc.top, key.right = rc.right, key.bottom = rc.bottom;
  key.ctrl = c.m_ctrlRect;
  key.main_x = c.m_mainPaneX, key.main_y = c.m_mainPaneY, key.main_w = c.m_mainPaneW, key.main_h = c.m_mainPaneH;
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
  const int from = std::max(0, c.m_firstVisible - 1), to = std::min<int>(c.m_lastVisible, int(c.m_bars.size()) - 1);
  for (int i = from; i <= to; ++i) hash = Mix(hash, static_cast<uint64_t>(c.m_bars[i].time));
  hash = Mix(hash, static_cast<uint64_t>(c.m_bars.size()));
  for (const auto* starts : {&c.m_dayStarts, &c.m_weekStarts, &c.m_monthStarts}) {
    hash = Mix(hash, starts->size());
    for (int64_t t : *starts) hash = Mix(hash, static_cast<uint64_t>(t));
  }
  key.times_hash = hash;
  key.title = CKLineCharts_TitleText(c);
  key.period_button = c.m_showPeriodButton;
  key.measurer = &c.Measurer();
  std::memcpy(key.palette.data(), &Palette(), key.palette.size());
  return key;
}

}  // namespace

void CKLineCharts::PaintStaticLayer(Canvas& canvas) {
  canvas.Clear(Palette().chartBackground);
  PaintPaneFrames(canvas);
  PaintTitle(canvas);
  if (m_bars.empty()) return;
  PaintPriceScale(canvas);
  PaintSubPaneAxes(canvas);
  PaintTimeAxis(canvas);
}

bool CKLineCharts::PaintCachedStaticLayer(Canvas& canvas, const zov::uikit::RECT& rc) {
  // The copy replaces pixels as the clear does, which holds for whole-pixel
  // translations and clips only.
  zov::canvas::Surface& target = canvas.surface();
  const auto shift = canvas.Translation();
  const RectF clip = canvas.ClipBounds();
  if (target.IsNull() || !Whole(shift.x) || !Whole(shift.y) || !Whole(clip.left) || !Whole(clip.top) ||
      !Whole(clip.right) || !Whole(clip.bottom))
    return false;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  ChartStaticLayerKey key = MakeKey(*this, rc);
  if (!m_staticLayer) m_staticLayer = std::make_unique<ChartStaticLayer>();
  ChartStaticLayer& layer = *m_staticLayer;
  if (!layer.valid || !(layer.key == key)) {
    layer.valid = false;
    if (layer.image.IsNull() || layer.image.width() != width || layer.image.height() != height) {
      auto image = zov::canvas::Surface::Create(width, height);
      if (!image.ok()) return false;
      layer.image = std::move(image).value();
    }
    layer.runs.clear();
    {
      Canvas painter(layer.image);
      painter.Translate(float(-rc.left), float(-rc.top));
      painter.ClipRect(RectF{float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)});
      auto* const frame_runs = m_textRuns;
      m_textRuns = &layer.runs;
      PaintStaticLayer(painter);
      m_textRuns = frame_runs;
    }
    layer.key = std::move(key);
    layer.valid = true;
    ++layer.paints;
  }
  if (m_textRuns != nullptr) m_textRuns->insert(m_textRuns->end(), layer.runs.begin(), layer.runs.end());
  // Device rows and columns of the control inside the clip.
  const int dx = int(shift.x), dy = int(shift.y);
  const int left = std::max({0, int(clip.left) + dx, rc.left + dx});
  const int top = std::max({0, int(clip.top) + dy, rc.top + dy});
  const int right = std::min({target.width(), int(clip.right) + dx, rc.right + dx});
  const int bottom = std::min({target.height(), int(clip.bottom) + dy, rc.bottom + dy});
  if (left >= right || top >= bottom) return true;
  uint8_t* const out = target.data();  // flushes pending drawing first
  const uint8_t* const in = layer.image.data();
  const size_t bytes = size_t(right - left) * 4;
  for (int y = top; y < bottom; ++y) {
    std::memcpy(out + ptrdiff_t(y) * target.stride_bytes() + ptrdiff_t(left) * 4,
                in + ptrdiff_t(y - rc.top - dy) * layer.image.stride_bytes() + ptrdiff_t(left - rc.left - dx) * 4,
                bytes);
  }
  target.MarkDirty();
  return true;
}

}  // namespace quorvel::chart
