// The kept main pane. A frame whose main-pane inputs equal the kept layer's,
// but for the last visible bar, repaints the layer's columns from the last
// bars' reach to the pane's right edge (plus the wave levels' labels, which
// follow the last price) and copies the layer in; everything drawn over the
// main pane is painted as always. Each repaint clears its rectangle and runs
// every main-pane painter under a clip to it, so the layer ends as a frame
// painted anew would leave it.
#include "chart_body_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "chart_paint_support.h"
#include "zov/canvas/canvas.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::CanvasSaver;
using zov::canvas::RectF;

namespace {

// Columns a bar's drawing can reach past its slot: the widest line's soft
// edge, SAR dots, breakout and fractal marks.
constexpr int kBarReach = 16;

uint64_t Mix(uint64_t hash, uint64_t value) {
  return (hash ^ value) * 0x100000001B3ULL;
}

// Four interleaved hashes over a series' values in [from, to): the values'
// bits, so that a NaN or a signed zero that changes counts too.
uint64_t HashValues(uint64_t hash, const std::vector<double>& series, int from, int to) {
  hash = Mix(hash, series.size());
  to = std::min<int>(to, int(series.size()));
  uint64_t lanes[4] = {hash, hash ^ 1, hash ^ 2, hash ^ 3};
  int i = std::max(from, 0);
  for (; i + 4 <= to; i += 4) {
    for (int k = 0; k < 4; ++k) lanes[k] = Mix(lanes[k], std::bit_cast<uint64_t>(series[i + k]));
  }
  for (; i < to; ++i) lanes[0] = Mix(lanes[0], std::bit_cast<uint64_t>(series[i]));
  return Mix(Mix(Mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
}

bool Whole(float v) {
  return v == std::floor(v);
}

RectF Inflate(const RectF& r, float by) {
  return RectF{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

}  // namespace

namespace {

// Which values of a series its painter draws: a line joins the drawn ones.
enum class Drawn { kInRange, kPositive, kTurtle, kFormula, kDots };

// Every per-bar series the main pane's painters read, with its overlay on.
template <typename Fn>
void ForEachPaneLine(const CKLineCharts& c, Fn&& fn) {
  const uint32_t ov = c.m_mainOverlays;
  if (ov & kOverlayBoll) {
    fn(c.m_bollUpper, Drawn::kPositive);
    fn(c.m_bollMid, Drawn::kPositive);
    fn(c.m_bollLower, Drawn::kPositive);
  }
  if (ov & (kOverlayEma | kOverlayMa | kOverlayMa2)) {
    for (int n = 0; n < 6; ++n) fn(c.m_maSeries[n], Drawn::kInRange);
  }
  if (ov & kOverlayEma) {
    fn(c.m_emaSeries5, Drawn::kInRange);
    fn(c.m_emaSeries6, Drawn::kInRange);
  }
  if (ov & kOverlayGmma) {
    for (const auto& s : c.m_gmmaSeries) fn(s, Drawn::kInRange);
  }
  if (ov & kOverlaySar) fn(c.m_sarSeries, Drawn::kDots);
  if (ov & kOverlayTurtle) {
    for (const auto& s : c.m_turtleSeries) fn(s, Drawn::kTurtle);
  }
  if (c.m_maiActive) {
    for (const auto& [name, series] : c.m_maiOverlay.lines) fn(series, Drawn::kFormula);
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
    hash = Mix(hash, uint64_t(r.year * 10000 + r.month * 100 + r.day));
    hash = Mix(hash, uint64_t(r.category));
  }
  key.ex_rights_hash = Mix(hash, c.m_exRightsRecords.size());
  key.mai = c.m_maiActive;
  key.mai_pane = c.FindMaiPaneIndex();
  hash = 0xCBF29CE484222325ULL;
  for (const auto& [name, style] : c.m_maiOverlay.styles) {
    for (char ch : name) hash = Mix(hash, uint64_t(uint8_t(ch)));
    hash = Mix(hash, style.color);
    hash = Mix(hash, uint64_t(style.has_color) | uint64_t(style.dotted) << 1 | uint64_t(style.stick) << 2 |
                         uint64_t(style.color_stick) << 3 | uint64_t(style.has_subgraph) << 4 |
                         uint64_t(style.no_draw) << 5 | uint64_t(style.no_frame) << 6);
    hash = Mix(hash, std::bit_cast<uint32_t>(style.line_width));
    hash = Mix(hash, uint64_t(uint32_t(style.subgraph)));
  }
  for (const auto& [name, series] : c.m_maiOverlay.lines) {
    for (char ch : name) hash = Mix(hash, uint64_t(uint8_t(ch)));
  }
  key.mai_styles_hash = hash;
  key.bar_count = c.m_bars.size();

  // The bars and lines before the last visible bar, which only a repaint of
  // the whole pane may change.
  const int from = c.m_firstVisible, to = c.m_lastVisible;  // `to` itself left out
  hash = 0xCBF29CE484222325ULL;
  for (int i = std::max(0, from); i < to && i < int(c.m_bars.size()); ++i) {
    const auto& bar = c.m_bars[i];
    hash = Mix(hash, std::bit_cast<uint64_t>(bar.open));
    hash = Mix(hash, std::bit_cast<uint64_t>(bar.high));
    hash = Mix(hash, std::bit_cast<uint64_t>(bar.low));
    hash = Mix(hash, std::bit_cast<uint64_t>(bar.close));
  }
  if (c.m_kLineType & 1) {
    hash = HashValues(hash, c.m_maSeries[0], from, to);
    hash = HashValues(hash, c.m_maSeries[1], from, to);
  }
  ForEachPaneLine(c, [&](const std::vector<double>& s, Drawn) { hash = HashValues(hash, s, from, to); });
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
    if (levels[n].shown) out[n] = Inflate(levels[n].textInk, 5);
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
// price labels left of its end.
float ChannelLeft(const CKLineCharts& c, const ChartTrendChannel& ch) {
  if (!ch.found) return std::numeric_limits<float>::max();
  const float start = c.StructureX(std::max(ch.startBar, c.m_firstVisible));
  const float end = c.StructureX(std::min(c.m_lastVisible, ch.endBar));
  return std::min(start, end - 120);
}

// The first visible bar from which the last visible bar can change the
// pane: a line skips the values it does not draw, so its last segment starts
// at the nearest drawn value before that bar.
int FirstChangedBar(const CKLineCharts& c) {
  const int last = c.m_lastVisible, first = c.m_firstVisible;
  int from = std::max(first, last - 1);
  auto in_range = [&](double v) { return v >= c.m_priceMin && v <= c.m_priceMax; };
  auto drawn = [&](double v, Drawn kind) {
    switch (kind) {
      case Drawn::kInRange:
        return v > 1e-6 && in_range(v);
      case Drawn::kPositive:
        return v > 0;
      case Drawn::kTurtle:
        return v != 0 && in_range(v);
      case Drawn::kFormula:
        return std::isfinite(v) && in_range(v);
      case Drawn::kDots:
        return false;
    }
    return false;
  };
  // The last drawn bar before `last`, or `last` when none is: then no segment reaches it.
  auto last_drawn = [&](int size, auto is_drawn) {
    int i = std::min(last - 1, size - 1);
    while (i >= first && !is_drawn(i)) --i;
    return i >= first ? i : last;
  };
  ForEachPaneLine(c, [&](const std::vector<double>& s, Drawn kind) {
    if (kind == Drawn::kDots) return;
    from = std::min(from, last_drawn(int(s.size()), [&](int i) { return drawn(s[i], kind); }));
  });
  if (c.m_mainOverlays & kOverlayBoll) {
    const int size = int(std::min(c.m_bollUpper.size(), c.m_bollLower.size()));
    from = std::min(from, last_drawn(size, [&](int i) { return c.m_bollUpper[i] > 0 && c.m_bollLower[i] > 0; }));
  }
  return from;
}

}  // namespace

void CKLineCharts::DrawPaneDashedLine(Canvas& canvas, const std::vector<zov::canvas::PointF>& points,
                                      uint32_t color, float width, std::vector<float> dash) {
  if (points.size() < 2) return;
  if (width > 5.0f || dash.size() < 2 || !m_bodyLayer) {
    DrawChartPolylineDash(canvas, points, color, width, std::move(dash));
    return;
  }
  auto& dashes = m_bodyLayer->dashes;
  ChartRaster raster(canvas);
  if (m_recordDashes) {
    auto& kept = dashes.emplace_back();
    kept.color = color, kept.width = width, kept.pattern = dash, kept.points = points;
    raster.Polyline(points, color, width, dash, nullptr, &kept.phases);
    return;
  }
  if (m_cullFrom > m_firstVisible) {
    // The segment into the first point within reach of the clip is the first drawn.
    const float reach = canvas.ClipBounds().left - width - 4;
    size_t k = 0;
    while (k < points.size() && points[k].x < reach) ++k;
    k = k > 0 ? k - 1 : 0;
    for (const auto& kept : dashes) {
      if (kept.color != color || kept.width != width || kept.pattern != dash ||
          kept.phases.size() != kept.points.size() || kept.points.size() <= k ||
          std::memcmp(kept.points.data(), points.data(), (k + 1) * sizeof(points[0])) != 0)
        continue;
      raster.Polyline(std::span(points).subspan(k), color, width, dash, &kept.phases[k]);
      return;
    }
  }
  raster.Polyline(points, color, width, dash);
}

bool CKLineCharts::PaintBodyLayer(Canvas& canvas, const zov::uikit::RECT& rc) {
  if (!m_cacheBodyLayer || m_textRuns != nullptr || m_bars.empty() || m_mainPaneW <= 0 || m_mainPaneH <= 0)
    return false;
  zov::canvas::Surface& target = canvas.surface();
  const auto shift = canvas.Translation();
  const RectF clip = canvas.ClipBounds();
  if (target.IsNull() || !Whole(shift.x) || !Whole(shift.y)) return false;
  const int dx = int(shift.x), dy = int(shift.y);
  // The pane's pixels are read and written straight: the whole pane lies on
  // the surface and inside the clip.
  const int px = m_mainPaneX, py = m_mainPaneY, pw = m_mainPaneW, ph = m_mainPaneH;
  if (px + dx < 0 || py + dy < 0 || px + pw + dx > target.width() || py + ph + dy > target.height() ||
      clip.left > px || clip.top > py || clip.right < px + pw || clip.bottom < py + ph)
    return false;

  ChartStaticLayerKey frame = MakeStaticLayerKey(*this, rc);
  frame.surface_w = target.width(), frame.surface_h = target.height(), frame.shift_x = dx, frame.shift_y = dy;
  ChartBodyKey key = MakeBodyKey(*this, frame);
  if (!m_bodyLayer) m_bodyLayer = std::make_unique<ChartBodyLayer>();
  ChartBodyLayer& layer = *m_bodyLayer;

  canvas.Clear(Palette().chartBackground);
  if (!m_cacheStaticLayer || !PaintCachedStaticLayer(canvas, rc)) PaintStaticLayer(canvas);
  const auto stride = ptrdiff_t(target.stride_bytes() / 4);
  const int origin_x = px + dx, origin_y = py + dy;

  if (layer.valid && layer.key == key && layer.pixels.width() == origin_x + pw &&
      layer.pixels.height() == origin_y + ph) {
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
    std::vector<RectF> dirty{RectF{std::max(float(px), left - kBarReach), float(py), float(px + pw), float(py + ph)}};
    const auto labels = LevelLabels(*this);
    for (const std::array<RectF, 2>* set : {&std::as_const(layer.labels), &labels}) {
      for (const RectF& r : *set) {
        if (r.right > r.left)
          dirty.push_back(RectF{std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom)});
      }
    }
    // Overlapping rectangles are repainted as one: each repaint walks every painter.
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < dirty.size() && !merged; ++i) {
        for (size_t j = i + 1; j < dirty.size() && !merged; ++j) {
          const RectF &a = dirty[i], &b = dirty[j];
          if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom) continue;
          dirty[i] = RectF{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                           std::max(a.bottom, b.bottom)};
          dirty.erase(dirty.begin() + ptrdiff_t(j));
          merged = true;
        }
      }
    }
    Canvas body(layer.pixels);
    body.Translate(float(dx), float(dy));
    const auto body_stride = ptrdiff_t(layer.pixels.stride_bytes() / 4);
    for (const RectF& d : dirty) {
      const RectF r{std::max(d.left, float(px)), std::max(d.top, float(py)), std::min(d.right, float(px + pw)),
                    std::min(d.bottom, float(py + ph))};
      if (!(r.right > r.left && r.bottom > r.top)) continue;
      CanvasSaver saver(body);
      body.ClipRect(r);
      body.Clear(Palette().chartBackground);
      if (m_cacheStaticLayer && m_staticLayer &&
          m_staticLayer->CopyInto(frame, reinterpret_cast<uint32_t*>(layer.pixels.data()), body_stride,
                                  -(rc.left + dx), -(rc.top + dy), int(r.left) - rc.left, int(r.top) - rc.top,
                                  int(r.right) - rc.left, int(r.bottom) - rc.top)) {
        layer.pixels.MarkDirty();
      } else {
        PaintStaticLayer(body);
      }
      // Bars whose drawing can reach the rectangle's columns.
      const float slot = std::max(m_slotWidth, 1e-3f);
      m_cullFrom = m_firstVisible + int(std::floor((r.left - px - m_bodyWidth - kBarReach) / slot)) - 1;
      m_cullTo = m_firstVisible + int(std::ceil((r.right - px + kBarReach) / slot)) + 1;
      PaintMainPane(body);
      m_cullFrom = 0, m_cullTo = std::numeric_limits<int>::max();
    }
    layer.labels = labels;
    layer.channels = channels;
    ++layer.repaints;
    const auto* in = reinterpret_cast<const uint32_t*>(layer.pixels.data());
    const auto in_stride = ptrdiff_t(layer.pixels.stride_bytes() / 4);
    auto* const out = reinterpret_cast<uint32_t*>(target.data());
    for (int y = origin_y; y < origin_y + ph; ++y)
      std::memcpy(out + y * stride + origin_x, in + y * in_stride + origin_x, size_t(pw) * 4);
    target.MarkDirty();
    layer.previous = std::move(key);
    layer.have_previous = true;
    return true;
  }

  // Painted anew. The pane is kept once its inputs held for two frames in a
  // row: while they change every frame (a drag, a scale moved by each tick)
  // nothing is copied out.
  layer.dashes.clear();
  m_recordDashes = true;
  PaintMainPane(canvas);
  m_recordDashes = false;
  const bool settled = layer.have_previous && layer.previous == key;
  if (settled) {
    if (layer.pixels.width() != origin_x + pw || layer.pixels.height() != origin_y + ph) {
      auto made = zov::canvas::Surface::Create(origin_x + pw, origin_y + ph);
      layer.valid = false;
      if (!made) return true;
      layer.pixels = std::move(made).value();
    }
    const auto* in = reinterpret_cast<const uint32_t*>(target.data());
    auto* const out = reinterpret_cast<uint32_t*>(layer.pixels.data());
    const auto out_stride = ptrdiff_t(layer.pixels.stride_bytes() / 4);
    for (int y = origin_y; y < origin_y + ph; ++y)
      std::memcpy(out + y * out_stride + origin_x, in + y * stride + origin_x, size_t(pw) * 4);
    layer.pixels.MarkDirty();
    layer.key = key;
    layer.labels = LevelLabels(*this);
    layer.channels = {m_upTrendChannel, m_downTrendChannel};
    layer.valid = true;
  }
  layer.previous = std::move(key);
  layer.have_previous = true;
  return true;
}

}  // namespace quorvel::chart
