// The kept main pane and sub-panes. A frame whose inputs for a pane equal
// the kept ones, but for the last visible bar, repaints the layer's columns
// from the last bars' reach to the pane's right edge (plus the wave levels'
// labels, which follow the last price, a refitted trend channel and a
// sub-pane's title and values) and copies the pane in; everything drawn over
// the main pane is painted as always. Each repaint clears its rectangle and
// runs the pane's painters under a clip to it, so the layer ends as a frame
// painted anew would leave it.
#include "chart_body_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "chart_paint_support.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/text_measurer.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::CanvasSaver;
using zov::canvas::RectF;

namespace {

// Columns a bar's drawing can reach past its slot: the widest line's soft
// edge, SAR dots, breakout and fractal marks.
constexpr int kBarReach = 16;

// Four interleaved hashes over a series' values in [from, to): the values'
// bits, so that a NaN or a signed zero that changes counts too.
uint64_t HashValues(uint64_t hash, const std::vector<double>& series, int from, int to) {
  hash = MixLayerHash(hash, series.size());
  to = std::min<int>(to, int(series.size()));
  uint64_t lanes[4] = {hash, hash ^ 1, hash ^ 2, hash ^ 3};
  int i = std::max(from, 0);
  for (; i + 4 <= to; i += 4) {
    for (int k = 0; k < 4; ++k) lanes[k] = MixLayerHash(lanes[k], std::bit_cast<uint64_t>(series[i + k]));
  }
  for (; i < to; ++i) lanes[0] = MixLayerHash(lanes[0], std::bit_cast<uint64_t>(series[i]));
  return MixLayerHash(MixLayerHash(MixLayerHash(lanes[0], lanes[1]), lanes[2]), lanes[3]);
}

// Every per-bar series the main pane's painters read, with its overlay on.
template <typename Fn>
void ForEachPaneLine(const CKLineCharts& c, Fn&& fn) {
  const uint32_t ov = c.m_mainOverlays;
  if (ov & kOverlayBoll) {
    fn(c.m_bollUpper, LineValues::kPositive);
    fn(c.m_bollMid, LineValues::kPositive);
    fn(c.m_bollLower, LineValues::kPositive);
  }
  if (ov & (kOverlayEma | kOverlayMa | kOverlayMa2)) {
    for (int n = 0; n < 6; ++n) fn(c.m_maSeries[n], LineValues::kInRange);
  }
  if (ov & kOverlayEma) {
    fn(c.m_emaSeries5, LineValues::kInRange);
    fn(c.m_emaSeries6, LineValues::kInRange);
  }
  if (ov & kOverlayGmma) {
    for (const auto& s : c.m_gmmaSeries) fn(s, LineValues::kInRange);
  }
  if (ov & kOverlaySar) fn(c.m_sarSeries, LineValues::kDots);
  if (ov & kOverlayTurtle) {
    for (const auto& s : c.m_turtleSeries) fn(s, LineValues::kTurtle);
  }
  if (c.m_maiActive) {
    for (const auto& [name, series] : c.m_maiOverlay.lines) fn(series, LineValues::kFormula);
  }
}

ChartBodyKey MakeBodyKey(const CKLineCharts& c, const ChartStaticLayerKey& frame) {
  ChartBodyKey key;
  key.frame = frame;
  // The sub-panes' scales move the layer's axis labels only, all outside the main pane.
  key.frame.sub_scales.clear();
  key.overlays = c.m_mainOverlays;
  key.kline_type = c.m_kLineType;
  key.line_mode = c.m_lineMode;
  key.panning = (c.m_panFlags & 0x40) != 0;
  key.ma = c.m_maParams;
  key.show_ex_rights = c.m_showExRights;
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (const auto& r : c.m_exRightsRecords) {
    hash = MixLayerHash(hash, uint64_t(r.year * 10000 + r.month * 100 + r.day));
    hash = MixLayerHash(hash, uint64_t(r.category));
  }
  key.ex_rights_hash = MixLayerHash(hash, c.m_exRightsRecords.size());
  key.mai = c.m_maiActive;
  key.mai_pane = c.FindMaiPaneIndex();
  hash = 0xCBF29CE484222325ULL;
  for (const auto& [name, style] : c.m_maiOverlay.styles) {
    for (char ch : name) hash = MixLayerHash(hash, uint64_t(uint8_t(ch)));
    hash = MixLayerHash(hash, style.color);
    hash = MixLayerHash(hash, uint64_t(style.has_color) | uint64_t(style.dotted) << 1 |
                                  uint64_t(style.stick) << 2 | uint64_t(style.color_stick) << 3 |
                                  uint64_t(style.has_subgraph) << 4 | uint64_t(style.no_draw) << 5 |
                                  uint64_t(style.no_frame) << 6);
    hash = MixLayerHash(hash, std::bit_cast<uint32_t>(style.line_width));
    hash = MixLayerHash(hash, uint64_t(uint32_t(style.subgraph)));
  }
  for (const auto& [name, series] : c.m_maiOverlay.lines) {
    for (char ch : name) hash = MixLayerHash(hash, uint64_t(uint8_t(ch)));
  }
  key.mai_styles_hash = hash;
  key.bar_count = c.m_bars.size();

  // The bars and lines before the last visible bar, which only a repaint of
  // the whole pane may change.
  const int from = c.m_firstVisible, to = c.m_lastVisible;  // `to` itself left out
  hash = 0xCBF29CE484222325ULL;
  for (int i = std::max(0, from); i < to && i < int(c.m_bars.size()); ++i) {
    const auto& bar = c.m_bars[i];
    hash = MixLayerHash(hash, std::bit_cast<uint64_t>(bar.open));
    hash = MixLayerHash(hash, std::bit_cast<uint64_t>(bar.high));
    hash = MixLayerHash(hash, std::bit_cast<uint64_t>(bar.low));
    hash = MixLayerHash(hash, std::bit_cast<uint64_t>(bar.close));
  }
  if (c.m_kLineType & 1) {
    hash = HashValues(hash, c.m_maSeries[0], from, to);
    hash = HashValues(hash, c.m_maSeries[1], from, to);
  }
  ForEachPaneLine(c, [&](const std::vector<double>& s, LineValues) { hash = HashValues(hash, s, from, to); });
  if (c.m_mainOverlays & kOverlayChan) {
    for (const auto* s : {&c.m_chanHigh34, &c.m_chanLow34, &c.m_chanHigh55, &c.m_chanLow55})
      hash = HashValues(hash, *s, from, to);
  }
  key.series_hash = hash;
  key.has_last_price = c.m_lastPrice > 0 || (!c.m_bars.empty() && c.m_bars.back().close > 0);

  key.fractals = c.m_chanFractals;
  key.strokes = c.m_chanStrokes;
  key.pivots = c.m_chanPivots;
  key.segments = c.m_chanTrendSegments;
  key.signals = c.m_chanSignals;
  key.fib = c.m_fibExtremes;
  key.swings = c.m_waveSwingPoints;
  key.swings55 = c.m_waveSwingPoints55;
  const ChartOscBox& box = c.m_oscBox;
  key.box_found = box.found;
  key.box_start = box.startBar, key.box_end = box.endBar;
  key.box_breakout = box.breakoutDirection, key.box_breakout_bar = box.breakoutBar;
  key.box_upper = box.upper, key.box_lower = box.lower, key.box_mid = box.mid;
  key.box_upper_touches = box.upperTouchBars;
  key.box_lower_touches = box.lowerTouchBars;
  key.rule123 = c.m_rule123Patterns;
  key.rule2b = c.m_rule2BPatterns;
  return key;
}

// The wave levels' labels with room for the light theme's halo.
std::array<RectF, 2> LevelLabels(const CKLineCharts& c) {
  std::array<RectF, 2> out{};
  if (!(c.m_mainOverlays & kOverlayWave)) return out;
  const auto levels = c.WaveLevels();
  for (size_t n = 0; n < levels.size(); ++n) {
    if (levels[n].shown) out[n] = levels[n].textInk.Inset(-5, -5);
  }
  return out;
}

// Whether two trend channels draw alike.
bool SameDrawing(const ChartTrendChannel& a, const ChartTrendChannel& b) {
  if (a.found != b.found) return false;
  if (!a.found) return true;
  if (a.startBar != b.startBar || a.endBar != b.endBar || a.direction != b.direction || a.slope != b.slope ||
      a.intercept != b.intercept || a.upperOffset != b.upperOffset || a.lowerOffset != b.lowerOffset ||
      a.breakouts.size() != b.breakouts.size())
    return false;
  for (size_t i = 0; i < a.breakouts.size(); ++i) {
    if (a.breakouts[i].barIndex != b.breakouts[i].barIndex || a.breakouts[i].side != b.breakouts[i].side)
      return false;
  }
  return true;
}

// The leftmost column a trend channel draws in: its band from its start, its
// price labels (DrawEdgePriceLabel) left of its end.
float ChannelLeft(const CKLineCharts& c, const ChartTrendChannel& ch) {
  if (!ch.found) return std::numeric_limits<float>::max();
  const int h = std::min(c.m_lastVisible, ch.endBar);
  const float end = c.StructureX(h);
  float left = c.StructureX(std::max(ch.startBar, c.m_firstVisible));
  const double mid = ch.slope * h + ch.intercept;
  for (double price : {mid + ch.upperOffset, mid + ch.lowerOffset}) {
    const auto ink = c.Measurer().InkBounds(GetChartTypeface(11), FormatPrice(c.m_priceFormat, price));
    // The text starts its width and 4 px left of the end; its box or halo 3 px further.
    left = std::min(left, end - ink.width() - 4 + ink.left - 3 - 2);
  }
  return left;
}

// The last visible bar before the last visible one that a line over `size`
// values draws, or the last visible bar when none is: then no segment reaches it.
template <typename IsDrawn>
int LastDrawnBefore(const CKLineCharts& c, int size, IsDrawn is_drawn) {
  int i = std::min(c.m_lastVisible - 1, size - 1);
  while (i >= c.m_firstVisible && !is_drawn(i)) --i;
  return i >= c.m_firstVisible ? i : c.m_lastVisible;
}

// The first visible bar from which the last visible bar can change the
// pane: a line skips the values it does not draw, so its last segment starts
// at the nearest drawn value before that bar.
int FirstChangedBar(const CKLineCharts& c) {
  const int last = c.m_lastVisible, first = c.m_firstVisible;
  int from = std::max(first, last - 1);
  ForEachPaneLine(c, [&](const std::vector<double>& s, LineValues kind) {
    if (kind == LineValues::kDots) return;  // dots join nothing
    from = std::min(from, LastDrawnBefore(c, int(s.size()), [&](int i) { return LineDraws(c, kind, s[i]); }));
  });
  if (c.m_mainOverlays & kOverlayBoll) {
    const int size = int(std::min(c.m_bollUpper.size(), c.m_bollLower.size()));
    from = std::min(
        from, LastDrawnBefore(c, size, [&](int i) { return c.m_bollUpper[i] > 0 && c.m_bollLower[i] > 0; }));
  }
  return from;
}

}  // namespace

void CKLineCharts::DrawPaneDashedLine(Canvas& canvas, const std::vector<zov::canvas::PointF>& points,
                                      const std::vector<int>& bars,
                                      const std::function<std::vector<zov::canvas::PointF>()>& whole,
                                      uint32_t color, float width, std::vector<float> dash) {
  const size_t ordinal = m_paintPass.dashOrdinal++;
  const bool culled = m_paintPass.cullFrom > m_firstVisible || m_paintPass.cullTo < m_lastVisible;
  if (width > 5.0f || dash.size() < 2 || !m_bodyLayer) {
    DrawChartPolylineDash(canvas, culled ? whole() : points, color, width, std::move(dash));
    return;
  }
  auto& dashes = m_bodyLayer->dashes;
  ChartRaster raster(canvas);
  if (m_paintPass.recordDashes) {
    // Painted whole (nothing is culled while the layer is painted).
    if (dashes.size() <= ordinal) dashes.resize(ordinal + 1);
    auto& kept = dashes[ordinal];
    kept.color = color, kept.width = width, kept.pattern = dash, kept.points = points, kept.bars = bars;
    kept.phases.clear();
    raster.Polyline(points, color, width, dash, nullptr, &kept.phases);
    return;
  }
  if (culled && ordinal < dashes.size() && !points.empty() && bars.size() == points.size()) {
    // The pattern at the first point is the kept one while every point up to
    // it is as it was: the layer's inputs hold for all bars before the last.
    const auto& kept = dashes[ordinal];
    const auto at = std::lower_bound(kept.bars.begin(), kept.bars.end(), bars.front());
    const auto k = size_t(at - kept.bars.begin());
    if (kept.color == color && kept.width == width && kept.pattern == dash && k < kept.phases.size() &&
        kept.bars[k] == bars.front() && bars.front() < m_lastVisible &&
        kept.points[k].x == points.front().x && kept.points[k].y == points.front().y) {
      raster.Polyline(points, color, width, dash, &kept.phases[k]);
      return;
    }
  }
  raster.Polyline(culled ? whole() : points, color, width, dash);
}

namespace {

// Overlapping rectangles are repainted as one: each repaint walks every painter.
void MergeOverlapping(std::vector<RectF>& rects) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rects.size() && !merged; ++j) {
        const RectF &a = rects[i], &b = rects[j];
        if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom) continue;
        rects[i] = RectF{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
        rects.erase(rects.begin() + ptrdiff_t(j));
        merged = true;
      }
    }
  }
}

// Copies the device pixels of [x, x + w) x [y, y + h) from one surface to another.
void CopyPixels(zov::canvas::Surface& from, zov::canvas::Surface& to, int x, int y, int w, int h) {
  const auto* in = reinterpret_cast<const uint32_t*>(from.data());
  auto* const out = reinterpret_cast<uint32_t*>(to.data());
  const auto in_stride = ptrdiff_t(from.stride_bytes() / 4), out_stride = ptrdiff_t(to.stride_bytes() / 4);
  for (int row = y; row < y + h; ++row)
    std::memcpy(out + row * out_stride + x, in + row * in_stride + x, size_t(w) * 4);
  to.MarkDirty();
}

// Whether the rectangle lies inside the clip and, shifted, on the surface.
bool Holds(const RectF& clip, const zov::canvas::Surface& surface, int dx, int dy, const RectF& r) {
  return r.left + dx >= 0 && r.top + dy >= 0 && r.right + dx <= surface.width() &&
         r.bottom + dy <= surface.height() && clip.left <= r.left && clip.top <= r.top &&
         clip.right >= r.right && clip.bottom >= r.bottom;
}

// The parts of `area` outside every hole (whole-pixel rectangles), band by band.
std::vector<RectF> Around(const RectF& area, const std::vector<RectF>& holes) {
  std::vector<float> edges{area.top, area.bottom};
  for (const RectF& h : holes) {
    edges.push_back(std::clamp(h.top, area.top, area.bottom));
    edges.push_back(std::clamp(h.bottom, area.top, area.bottom));
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<RectF> out;
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const float top = edges[e], bottom = edges[e + 1];
    std::vector<std::pair<float, float>> spans;  // the holes across this band
    for (const RectF& h : holes) {
      if (h.top <= top && h.bottom >= bottom) spans.emplace_back(h.left, h.right);
    }
    std::sort(spans.begin(), spans.end());
    float x = area.left;
    for (const auto& [left, right] : spans) {
      if (left > x) out.push_back(RectF{x, top, std::min(left, area.right), bottom});
      x = std::max(x, right);
    }
    if (x < area.right) out.push_back(RectF{x, top, area.right, bottom});
  }
  return out;
}

// Writes the kept static layer over the device rectangle r (control
// coordinates) of a surface the control sits on at rc, shifted by (dx, dy).
bool CopyStaticLayer(ChartStaticLayer& from, const ChartStaticLayerKey& key, zov::canvas::Surface& to, int dx,
                     int dy, const zov::uikit::RECT& rc, const RectF& r) {
  if (!from.CopyInto(key, reinterpret_cast<uint32_t*>(to.data()), ptrdiff_t(to.stride_bytes() / 4),
                     -(rc.left + dx), -(rc.top + dy), int(r.left) - rc.left, int(r.top) - rc.top,
                     int(r.right) - rc.left, int(r.bottom) - rc.top))
    return false;
  to.MarkDirty();
  return true;
}

}  // namespace

void CKLineCharts::RepaintBodyLayer(const std::vector<RectF>& dirty, const RectF& region,
                                    const std::function<void(Canvas&)>& paint) {
  ChartBodyLayer& layer = *m_bodyLayer;
  Canvas body(layer.pixels);
  body.Translate(float(layer.dx), float(layer.dy));
  const auto& rc = GetPos();
  for (const RectF& d : dirty) {
    const RectF r = d.Intersect(region);
    if (r.IsEmpty()) continue;
    CanvasSaver saver(body);
    body.ClipRect(r);
    body.Clear(Palette().chartBackground);
    if (!m_cacheStaticLayer || !m_staticLayer ||
        !CopyStaticLayer(*m_staticLayer, layer.frame, layer.pixels, layer.dx, layer.dy, rc, r))
      PaintStaticLayer(body);
    // Bars whose drawing can reach the rectangle's columns.
    const float slot = std::max(m_slotWidth, 1e-3f);
    m_paintPass.cullFrom =
        m_firstVisible + int(std::floor((r.left - m_mainPaneX - m_bodyWidth - kBarReach) / slot)) - 1;
    m_paintPass.cullTo = m_firstVisible + int(std::ceil((r.right - m_mainPaneX + kBarReach) / slot)) + 1;
    m_paintPass.cullLeft = r.left, m_paintPass.cullRight = r.right;
    paint(body);
    m_paintPass.cullFrom = 0, m_paintPass.cullTo = std::numeric_limits<int>::max();
    m_paintPass.cullLeft = -std::numeric_limits<float>::infinity(),
    m_paintPass.cullRight = std::numeric_limits<float>::infinity();
  }
}

namespace {

ChartSubPaneKey MakeSubPaneKey(const CKLineCharts& c, int pane, const ChartStaticLayerKey& frame) {
  ChartSubPaneKey key;
  key.frame = frame;
  // Of the axes and scales, only the pane's own reach into it.
  key.frame.sub_scales.clear();
  key.frame.price_max = key.frame.price_min = 0;
  key.code = c.m_subPaneList[size_t(pane)];
  key.rect = c.m_subPaneRects[size_t(pane)];
  key.scale = CKLineCharts_SubScale(c, key.code);
  key.params = c.m_subParams;
  key.divergence_shown = c.m_showRsiDivergence;
  key.bar_count = c.m_bars.size();
  key.cross = (c.m_crossFlags & 0x40) != 0;
  if (key.cross) key.cross_x = c.m_crossPoint.x, key.cross_y = c.m_crossPoint.y;
  const int from = c.m_firstVisible, to = c.m_lastVisible;
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (const auto* s : SubPaneSeries(c, key.code)) hash = HashValues(hash, *s, from, to);
  if (key.code == kSubVol || key.code == kSubTcnt) {
    const auto& counts = key.code == kSubVol ? c.m_volumes : c.m_tradeCounts;
    hash = MixLayerHash(hash, counts.size());
    for (int i = std::max(0, from); i < to && i < int(counts.size()) && i < int(c.m_bars.size()); ++i) {
      hash = MixLayerHash(hash, uint64_t(counts[size_t(i)]));
      const double d = c.m_bars[size_t(i)].close - c.m_bars[size_t(i)].open;  // rise, flat or fall
      hash = MixLayerHash(hash, uint64_t(d > 1e-6 ? 2 : d < -1e-6 ? 0 : 1));
    }
  }
  key.series_hash = hash;
  return key;
}

// The first visible bar from which the last visible bar can change a sub-pane.
int FirstChangedSubBar(const CKLineCharts& c, int code) {
  const int last = c.m_lastVisible, first = c.m_firstVisible;
  int from = std::max(first, last - 1);
  for (const auto* s : SubPaneSeries(c, code)) {
    from = std::min(
        from, LastDrawnBefore(c, int(s->size()), [&](int i) { return SubLineDraws(code, (*s)[size_t(i)]); }));
  }
  return from;
}

}  // namespace

namespace {

// Which sub-panes come from the kept layer this frame; the reach of each joins `copied`.
void ChooseKeptSubPanes(const CKLineCharts& c, ChartBodyLayer& layer, std::vector<RectF>& copied) {
  layer.subs.resize(c.m_subPaneList.size());
  for (size_t i = 0; i < layer.subs.size() && i < c.m_subPaneRects.size(); ++i) {
    auto& sub = layer.subs[i];
    sub.have_previous = sub.keepable;  // the inputs of the frame before, when it could keep the pane
    sub.previous = std::move(sub.current);
    sub.keepable = c.SubPaneKeepable(int(i));
    sub.use_kept = false;
    if (!sub.keepable) continue;
    sub.current = MakeSubPaneKey(c, int(i), layer.frame);
    sub.use_kept = sub.valid && sub.key == sub.current;
    if (sub.use_kept) {
      copied.push_back(ToRectF(c.SubPaneReach(int(i))));
    }
  }
}

}  // namespace

bool CKLineCharts::PaintBodyLayer(Canvas& canvas, const zov::uikit::RECT& rc) {
  if (m_bodyLayer) m_bodyLayer->frame_ok = false;
  if (!m_cacheBodyLayer || m_textRuns != nullptr || m_bars.empty() || m_mainPaneW <= 0 || m_mainPaneH <= 0)
    return false;
  zov::canvas::Surface& target = canvas.surface();
  const auto shift = canvas.Translation();
  const RectF clip = canvas.ClipBounds();
  if (target.IsNull() || !OnPixelEdge(shift.x) || !OnPixelEdge(shift.y)) return false;
  const int dx = int(shift.x), dy = int(shift.y);
  // Pixels are read and written straight: the whole pane lies on the surface
  // and inside the clip (each sub-pane is checked alike).
  const int px = m_mainPaneX, py = m_mainPaneY, pw = m_mainPaneW, ph = m_mainPaneH;
  const RectF pane = ToRectF({px, py, pw, ph});
  if (!Holds(clip, target, dx, dy, pane)) return false;

  ChartStaticLayerKey frame = MakeStaticLayerKey(*this, rc);
  frame.surface_w = target.width(), frame.surface_h = target.height(), frame.shift_x = dx, frame.shift_y = dy;
  ChartBodyKey key = MakeBodyKey(*this, frame);
  if (!m_bodyLayer) m_bodyLayer = std::make_unique<ChartBodyLayer>();
  ChartBodyLayer& layer = *m_bodyLayer;
  layer.frame = std::move(frame);
  layer.dx = dx, layer.dy = dy;
  layer.clip = clip;
  layer.frame_ok = true;
  // The layer spans the device from (0, 0) to the control's far corner.
  const int w = std::min(target.width(), rc.right + dx), h = std::min(target.height(), rc.bottom + dy);
  if (layer.pixels.width() != w || layer.pixels.height() != h) {
    layer.valid = false;
    for (auto& sub : layer.subs) sub.valid = false;
    auto made = zov::canvas::Surface::Create(w, h);
    if (!made) {
      layer.frame_ok = false;
      return false;
    }
    layer.pixels = std::move(made).value();
  }

  // Which panes come from the kept layer this frame.
  const bool main_kept = layer.valid && layer.key == key;
  std::vector<RectF> copied;
  if (main_kept) copied.push_back(pane);
  ChooseKeptSubPanes(*this, layer, copied);

  // The background and static layer, only around the panes copied in below
  // when the static layer is kept.
  const RectF control =
      RectF{float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)}.Intersect(clip);
  if (!copied.empty() && m_cacheStaticLayer && m_staticLayer && m_staticLayer->Find(layer.frame) != nullptr) {
    for (const RectF& r : Around(control, copied)) {
      CanvasSaver saver(canvas);
      canvas.ClipRect(r);
      canvas.Clear(Palette().chartBackground);
      CopyStaticLayer(*m_staticLayer, layer.frame, target, dx, dy, rc, r);
    }
  } else {
    canvas.Clear(Palette().chartBackground);
    // A kept pane's repaints below copy the static layer into their columns;
    // without it each would paint the whole static layer again.
    if (!m_cacheStaticLayer || !PaintCachedStaticLayer(canvas, rc, !copied.empty())) PaintStaticLayer(canvas);
  }

  if (main_kept) {
    // Columns from the last bars' reach on, and the labels where they stood and stand now.
    float left = std::floor(float(int(m_slotWidth * (FirstChangedBar(*this) - m_firstVisible) + px)));
    const std::array<ChartTrendChannel, 2> channels = {m_upTrendChannel, m_downTrendChannel};
    if (m_mainOverlays & kOverlayTrendChannel) {
      for (size_t n = 0; n < channels.size(); ++n) {
        if (SameDrawing(layer.channels[n], channels[n])) continue;
        left = std::min({left, std::floor(ChannelLeft(*this, layer.channels[n])),
                         std::floor(ChannelLeft(*this, channels[n]))});
      }
    }
    std::vector<RectF> dirty{
        RectF{std::max(float(px), left - kBarReach), float(py), float(px + pw), float(py + ph)}};
    const auto labels = LevelLabels(*this);
    for (const std::array<RectF, 2>* set : {&std::as_const(layer.labels), &labels}) {
      for (const RectF& r : *set) {
        if (r.right > r.left)
          dirty.push_back(
              RectF{std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom)});
      }
    }
    MergeOverlapping(dirty);
    RepaintBodyLayer(dirty, pane, [this](Canvas& body) { PaintMainPane(body); });
    layer.labels = labels;
    layer.channels = channels;
    ++layer.repaints;
    CopyPixels(layer.pixels, target, px + dx, py + dy, pw, ph);
    layer.previous = std::move(key);
    layer.have_previous = true;
    return true;
  }

  // Painted anew. The pane is kept once its inputs held for two frames in a
  // row: while they change every frame (a drag, a scale moved by each tick)
  // nothing is copied out.
  const bool settled = layer.have_previous && layer.previous == key;
  if (settled) layer.dashes.clear();
  m_paintPass.recordDashes = settled;
  PaintMainPane(canvas);
  m_paintPass.recordDashes = false;
  if (settled) {
    CopyPixels(target, layer.pixels, px + dx, py + dy, pw, ph);
    layer.key = key;
    layer.labels = LevelLabels(*this);
    layer.channels = {m_upTrendChannel, m_downTrendChannel};
    layer.valid = true;
  }
  layer.previous = std::move(key);
  layer.have_previous = true;
  return true;
}

std::pair<int, int> CKLineCharts::KeptLayerRepaints() const {
  if (!m_bodyLayer) return {0, 0};
  return {m_bodyLayer->repaints, m_bodyLayer->sub_repaints};
}

bool CKLineCharts::SubPaneKeepable(int pane) const {
  const ChartBodyLayer& layer = *m_bodyLayer;
  const int code = m_subPaneList[size_t(pane)];
  // Kept only while nothing painted before the pane reaches into it but the
  // cross-hair, which the layer holds: no hover box, no trade marks, no info
  // box over it, and no pane that draws beyond itself.
  const bool divergences = code == kSubRsi && m_showRsiDivergence && !m_rsiDivergences.empty();
  if (code == kSubAdx || code == kSubFormula || code == kSubNone || divergences || m_hoverMarker != -1 ||
      m_hoverExRights != -1 || !m_tradeRecords.empty())
    return false;
  const RectF region = ToRectF(SubPaneReach(pane));
  if (!Holds(layer.clip, layer.pixels, layer.dx, layer.dy, region)) return false;
  if (m_crossFlags & 0x40) {
    const RectF box = InfoBoxBounds().Inset(-2, -2);
    if (!box.Intersect(region).IsEmpty()) return false;
  }
  return true;
}

bool CKLineCharts::PaintKeptSubPane(Canvas& canvas, int pane) {
  if (!m_bodyLayer || !m_bodyLayer->frame_ok || size_t(pane) >= m_bodyLayer->subs.size()) return false;
  ChartBodyLayer& layer = *m_bodyLayer;
  auto& kept = layer.subs[size_t(pane)];
  if (!kept.keepable) return false;
  const int code = m_subPaneList[size_t(pane)];
  const ChartRect reach = SubPaneReach(pane);
  const RectF region = ToRectF(reach);
  zov::canvas::Surface& target = canvas.surface();
  const int x = reach.x + layer.dx, y = reach.y + layer.dy;

  if (kept.use_kept) {
    const ChartRect& r = m_subPaneRects[size_t(pane)];
    const float left =
        std::floor(float(int(m_slotWidth * (FirstChangedSubBar(*this, code) - m_firstVisible) + r.x))) -
        kBarReach;
    // The title and values of the last bar, with room for them to grow.
    const RectF band{region.left, region.top, std::ceil(kept.text_right) + 48, float(r.y + 22)};
    std::vector<RectF> dirty{RectF{std::max(region.left, left), region.top, region.right, region.bottom},
                             band};
    MergeOverlapping(dirty);
    const bool cross = (m_crossFlags & 0x40) != 0;
    auto paint = [this, pane, cross](Canvas& body) {
      if (cross) PaintCrossHair(body);
      PaintSubPane(body, pane);
    };
    RepaintBodyLayer(dirty, region, paint);
    if (m_paintPass.subPaneTextRight[size_t(pane)] + 1 > band.right)
      RepaintBodyLayer({region}, region, paint);
    kept.text_right = m_paintPass.subPaneTextRight[size_t(pane)];
    ++layer.sub_repaints;
    CopyPixels(layer.pixels, target, x, y, reach.w, reach.h);
    return true;
  }

  PaintSubPane(canvas, pane);
  if (kept.have_previous && kept.previous == kept.current) {
    CopyPixels(target, layer.pixels, x, y, reach.w, reach.h);
    kept.key = kept.current;
    kept.text_right = m_paintPass.subPaneTextRight[size_t(pane)];
    kept.valid = true;
  }
  return true;
}

}  // namespace quorvel::chart
