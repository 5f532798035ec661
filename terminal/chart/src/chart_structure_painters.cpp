// Structure drawings of the main pane: wave swings with their price labels
// and support/resistance lines, regression trend channels, the oscillation
// box, and the 1-2-3 and 2B rule patterns.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/dialog_kit/ui_language.h"
#include "chart_paint_support.h"
#include "chart_raster.h"
#include "zov/canvas/text_measurer.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::Paint;
using zov::canvas::PointF;
using zov::canvas::RectF;

namespace {

// Replaces the top byte of an ARGB colour and keeps the rest, so whatever opacity the colour came
// with is dropped: WithAlpha(0xFFDC5F5F, 0x14) gives 0x14DC5F5F.
uint32_t WithAlpha(uint32_t color, uint32_t alpha) {
  return (color & 0x00FFFFFF) | (alpha << 24);
}

Paint Dashed(uint32_t color, float width, std::vector<float> dash, bool aa = true) {
  Paint p = Paint::Stroke(color, width, aa);
  p.SetDash(std::move(dash));
  return p;
}

// Callers pass the corners in different orders, with the apex first in the rule patterns and last
// elsewhere, so the fill must not depend on winding.
void Triangle(Canvas& canvas, PointF a, PointF b, PointF c, uint32_t color, bool aa = true) {
  ChartRaster raster(canvas);
  raster.FillTriangle(a, b, c, color, aa);
}

}  // namespace

// Works from the bar index alone and does no range check. The rule painter relies on this when it
// asks for positions past the last bar, such as s + 5.
float CKLineCharts::StructureX(int index) const {
  return float(BarCentreX(index));
}

// A price at an edge, with a dark box or a light halo behind it.
void CKLineCharts::DrawEdgePriceLabel(Canvas& canvas, double price, float x, float y, bool upper,
                                      uint32_t color) {
  const std::string text = FormatPrice(m_priceFormat, price);
  const auto ink = Measurer().InkBounds(GetChartTypeface(11), text);
  // y is the edge itself. The upper label's baseline sits 6 px above it and the lower one's 14 px
  // below, which leaves room for the height of the digits.
  const float base = upper ? y - 6 : y + 14;
  // Shifts the text left by its ink width plus 4 px, so the label ends just before x and stays
  // inside the right end of the shape.
  const float left = x - ink.width() - 4;
  if (IsLightMode()) {
    canvas.DrawHaloText(text, left, base, GetChartTypeface(11), color, Palette().chartBackground, 3);
    // The halo text goes straight to the canvas, so its run is recorded here by hand. m_textRuns
    // may be null, which means nobody is collecting runs.
    if (m_textRuns != nullptr) m_textRuns->push_back(ChartTextRun{text, left, base, 11, color});
    return;
  }
  // The box has to be drawn before the text, or its nearly opaque fill would cover the digits. It
  // is the ink rectangle moved to the baseline and grown by 3 px.
  canvas.DrawRect(RectF{left + ink.left - 3, base + ink.top - 3, left + ink.right + 3, base + ink.bottom + 3},
                  Paint::Fill(0xC8141414));
  DrawChartText(canvas, text, left, base, 11, color);
}

void CKLineCharts::PaintWaveSwings(Canvas& canvas) {
  // Written as a negated comparison so that a NaN bound is turned away along with an empty or
  // inverted price range.
  if (!(m_priceMax > m_priceMin)) return;
  // A single swing point makes no leg. One usable set is enough to go on, which is why both sets
  // are tested again one by one before drawing.
  if (m_waveSwingPoints.size() < 2 && m_waveSwingPoints55.size() < 2) return;
  const bool light = IsLightMode();
  struct Look {
    uint32_t toHigh, toLow, label;
    bool dashed;
  };
  const Look look34 = light ? Look{0xFF2E82C4, 0xFFD67A30, 0xFF2468A0, false}
                            : Look{0xFF00C8FF, 0xFFFFA500, 0xFFB4DCFF, false};
  // The second set is dashed as well as recoloured, so its legs can still be told apart where the
  // two sets run over the same bars.
  const Look look55 =
      light ? Look{0xFFA87C2A, 0xFF8C6CC4, 0xFF8C621C, true} : Look{0xFFFFFF00, 0xFFC864FF, 0xFFFFFFB4, true};
  // Joins neighbouring points, so n points give n - 1 legs. The points have to be in rising bar
  // order, because the visibility test takes p as the left end and q as the right.
  auto legs = [&](const std::vector<ChartSwingPoint>& points, const Look& look) {
    for (size_t i = 1; i < points.size(); ++i) {
      const auto &p = points[i - 1], &q = points[i];
      // A leg is dropped when it lies wholly to one side of the window. One that spans it stays:
      // with bars 50 to 100 in view, a leg from 10 to 200 is still drawn although neither end is
      // visible.
      if (q.barIndex < m_firstVisible || p.barIndex > m_lastVisible) continue;
      const float xp = StructureX(p.barIndex), xq = StructureX(q.barIndex);
      if (BesidePaintColumns(std::min(xp, xq) - 4, std::max(xp, xq) + 4)) continue;
      // The colour follows the point where the leg ends, so a leg running up to a high takes
      // toHigh and one running down to a low takes toLow.
      const uint32_t color = q.isHigh ? look.toHigh : look.toLow;
      const Paint paint = look.dashed ? Dashed(color, 2, {4, 2}) : Paint::Stroke(color, 2);
      DrawChartLine(canvas, StructureX(p.barIndex), float(PriceToY(p.price)), StructureX(q.barIndex),
                    float(PriceToY(q.price)), paint);
    }
  };
  auto labels = [&](const std::vector<ChartSwingPoint>& points, const Look& look) {
    for (const auto& p : points) {
      // Stricter than the test for legs: a label needs its own bar in view, since it would
      // otherwise be placed outside the window.
      if (p.barIndex < m_firstVisible || p.barIndex > m_lastVisible) continue;
      const std::string text = FormatPrice(m_priceFormat, p.price);
      const auto ink = Measurer().InkBounds(GetChartTypeface(11), text);
      const float x = StructureX(p.barIndex) - ink.width() / 2;
      // The span tested is wider than the ink by 6 px on both sides, to take in the 3 px halo or
      // box around the text.
      if (BesidePaintColumns(x + ink.left - 6, x + ink.right + 6)) continue;
      // Highs carry the price above the point and lows below it, which keeps the text clear of the
      // legs that meet there.
      const float y = float(PriceToY(p.price)) + (p.isHigh ? -6.0f : 14.0f);
      if (light) {
        canvas.DrawHaloText(text, x, y, GetChartTypeface(11), look.label, Palette().chartBackground, 3);
        if (m_textRuns != nullptr) m_textRuns->push_back(ChartTextRun{text, x, y, 11, look.label});
      } else {
        canvas.DrawRect(RectF{x - 3, y + ink.top - 3, x + ink.width() + 3, y + ink.bottom + 3},
                        Paint::Fill(0xC8141414));
        DrawChartText(canvas, text, x, y, 11, look.label);
      }
    }
  };
  if (m_waveSwingPoints.size() >= 2) {
    legs(m_waveSwingPoints, look34);
    labels(m_waveSwingPoints, look34);
  }
  if (m_waveSwingPoints55.size() >= 2) {
    legs(m_waveSwingPoints55, look55);
    labels(m_waveSwingPoints55, look55);
  }
  // WaveLevels has already done the placing and the choice of colours, so this loop just draws.
  // The levels come last and therefore lie over the legs and swing labels.
  for (const WaveLevel& level : WaveLevels()) {
    if (!level.shown) continue;
    DrawChartLine(canvas, level.x0, level.y, level.right, level.y, Paint::Stroke(level.lineColor, 1.25f));
    if (light) {
      canvas.DrawHaloText(level.text, level.textX, level.baseline, GetChartTypeface(16), level.textColor,
                          Palette().chartBackground, 3);
      if (m_textRuns != nullptr)
        m_textRuns->push_back(ChartTextRun{level.text, level.textX, level.baseline, 16, level.textColor});
    } else {
      DrawChartText(canvas, level.text, level.textX, level.baseline, 16, level.textColor);
    }
  }
}

// Slot 0 belongs to the latest high and slot 1 to the latest low. A slot that fails a test is left
// as constructed, so callers must check shown before using the other fields.
std::array<CKLineCharts::WaveLevel, 2> CKLineCharts::WaveLevels() const {
  std::array<WaveLevel, 2> levels;
  if (!(m_priceMax > m_priceMin)) return levels;
  if (m_waveSwingPoints.size() < 2 && m_waveSwingPoints55.size() < 2) return levels;
  const bool light = IsLightMode();
  // The first set is the reference whenever it has two points; the 55 set stands in for it
  // otherwise. The two are not mixed, so both levels come from the same set.
  const auto& ref = m_waveSwingPoints.size() >= 2 ? m_waveSwingPoints : m_waveSwingPoints55;
  const ChartSwingPoint* last_high = nullptr;
  const ChartSwingPoint* last_low = nullptr;
  for (const auto& p : ref) {
    // slot is a reference to one of the two pointers, so a single pass finds both extremes. Bars
    // are compared by index, so the order of the points does not matter, and on equal indexes the
    // first one found stays.
    auto& slot = p.isHigh ? last_high : last_low;
    if (slot == nullptr || p.barIndex > slot->barIndex) slot = &p;
  }
  // Falls back from the current price to the last close, and then to 0. A zero makes the level
  // lambda below give up, so an empty chart shows no levels.
  const double last = m_lastPrice > 0 ? m_lastPrice : (m_bars.empty() ? 0 : m_bars.back().close);
  const float R = float(m_mainPaneX + m_mainPaneW);
  auto level = [&](const ChartSwingPoint* point, bool resistance, WaveLevel& out) {
    // The level's price is the divisor of the percentage further down, so a price of practically
    // zero has to be refused here.
    if (point == nullptr || !(last > 0) || std::fabs(point->price) < 1e-8) return;
    if (point->price < m_priceMin || point->price > m_priceMax) return;
    // A swing point that has scrolled off to the left still gives a level; its line then starts at
    // the pane's left edge.
    const float x0 = std::max(float(m_mainPaneX), StructureX(point->barIndex));
    // With less than 12 px left before the right edge the line would be a mere stub, so the level
    // is not shown.
    if (!(x0 < R - 12)) return;
    out.shown = true;
    out.x0 = x0;
    out.right = R;
    out.y = float(PriceToY(point->price));
    out.lineColor = resistance ? (light ? 0xFFDC4444 : 0xFFFF5C5C) : (light ? 0xFF2078C4 : 0xFF50BEFF);
    // Measures how far the last price is from the level, relative to the level: a last price of
    // 105 over a level at 100 gives +5.00%, and 95 gives -5.00%.
    const double distance = (last - point->price) / point->price * 100;
    out.text = fmt::format("{:+.2f}%", distance);
    // The neutral colour is for practically equal prices, not for text that rounds to zero: a
    // distance of 0.001 prints as +0.00% and still gets the rise colour.
    out.textColor = distance > 1e-6    ? Palette().riseText
                    : distance < -1e-6 ? Palette().fallText
                                       : (light ? 0xFF2C2C2C : 0xFFE6E6E6);
    // The swing's own price label is centred on the point in size 11. Half its ink width plus 6 px
    // is the gap the percentage needs to stand beside it without touching.
    const float u =
        Measurer().InkWidth(GetChartTypeface(11), FormatPrice(m_priceFormat, point->price)) / 2 + 6;
    const float w = Measurer().Advance(GetChartTypeface(16), out.text);
    float tx = x0 + u;
    // Text that would pass the right margin flips to the left of the point. With R = 800, x0 =
    // 760, u = 26 and w = 60, the right side would end at 846, past 792, so tx becomes 674.
    if (tx + w > R - 8) tx = x0 - u - w;
    // The right limit is applied last, so in a pane too narrow for the text the right margin wins
    // over the left one.
    tx = std::min(std::max(tx, float(m_mainPaneX + 2)), R - 8 - w);
    const auto ink = Measurer().InkBounds(GetChartTypeface(16), out.text);
    const float y = out.y;
    // ink.top is measured from the baseline, so y - ink.top + 2 puts the top of the ink 2 px under
    // the line. Resistance text sits above its line and support text below.
    float base = resistance ? y - 4 : y - ink.top + 2;
    // Resistance text that would stick out of the pane's top is moved under its line. The next
    // test does the reverse near the pane's bottom, and must follow this one because it checks the
    // new baseline.
    if (base + ink.top < m_mainPaneY + 1) base = y - ink.top + 2;
    if (base + ink.bottom > m_mainPaneY + m_mainPaneH - 1) base = y + ink.top - 2;
    out.textX = tx;
    out.baseline = base;
    // The ink rectangle in canvas coordinates, taken after the flips and clamps so that it matches
    // where the text is really drawn.
    out.textInk = RectF{tx + ink.left, base + ink.top, tx + ink.right, base + ink.bottom};
  };
  level(last_high, true, levels[0]);
  level(last_low, false, levels[1]);
  return levels;
}

void CKLineCharts::DrawTrendChannel(Canvas& canvas, const ChartTrendChannel& ch) {
  if (!ch.found || ch.startBar >= ch.endBar) return;
  // e and h are the channel's ends cut to the visible bars. Two different bars must remain, as a
  // single one would give a strip of no width.
  const int e = std::max(ch.startBar, m_firstVisible), h = std::min(m_lastVisible, ch.endBar);
  if (e >= h) return;
  const uint32_t C = ch.direction == 1 ? 0xFFDC5F5F : ch.direction == 2 ? 0xFF55AA73 : 0xFF788CA5;
  // The line is evaluated at the absolute bar index, so cutting the channel to the window does not
  // shift it. Both offsets are added, which means a bound below the middle needs a negative
  // offset.
  auto mid = [&](int i) { return ch.slope * i + ch.intercept; };
  auto upper = [&](int i) { return mid(i) + ch.upperOffset; };
  auto lower = [&](int i) { return mid(i) + ch.lowerOffset; };
  auto Y = [&](double p) { return float(PriceToY(p)); };
  const float xe = StructureX(e), xh = StructureX(h);
  // Corners run clockwise from the top left: 0 to 1 is the upper edge and 3 to 2 the lower one.
  // The lines and corner dots below depend on this order.
  const PointF band[4] = {{xe, Y(upper(e))}, {xh, Y(upper(h))}, {xh, Y(lower(h))}, {xe, Y(lower(e))}};
  // The band runs between two parallel edges: a strip, column by column.
  ChartRaster(canvas).FillStrip(xe, band[0].y, band[3].y, xh, band[1].y, band[2].y, WithAlpha(C, 0x14));
  DrawChartLine(canvas, band[0].x, band[0].y, band[1].x, band[1].y, Paint::Stroke(C, 1.2f));
  DrawChartLine(canvas, band[3].x, band[3].y, band[2].x, band[2].y, Paint::Stroke(C, 1.2f));
  DrawChartLine(canvas, xe, Y(mid(e)), xh, Y(mid(h)), Dashed(WithAlpha(C, 0xAA), 1, {6, 5}));
  // The projection reaches as far past the end as the channel is long, but not beyond the last bar
  // or the last visible one. A channel from 100 to 140 may be projected up to bar 180.
  const int R = std::min({m_lastVisible, int(m_bars.size()) - 1, 2 * ch.endBar - ch.startBar});
  // R can exceed h only when the channel's real end is in view, since h otherwise equals the last
  // visible bar. The dashed lines therefore start at the true end.
  if (R > h) {
    // A steep projection can leave the price range, so it is clipped to the main pane. The saver
    // limits the clip to this block, leaving the markers and labels below unaffected.
    zov::canvas::CanvasSaver clip(canvas);
    canvas.ClipRect(RectF{float(m_mainPaneX), float(m_mainPaneY), float(m_mainPaneX + m_mainPaneW),
                          float(m_mainPaneY + m_mainPaneH)});
    const Paint proj = Dashed(WithAlpha(C, 0x5A), 1, {3, 4});
    DrawChartLine(canvas, xh, Y(upper(h)), StructureX(R), Y(upper(R)), proj);
    DrawChartLine(canvas, xh, Y(lower(h)), StructureX(R), Y(lower(R)), proj);
  }
  for (const auto& p : band) DrawChartDot(canvas, p.x, p.y, 2, C);
  for (const auto& b : ch.breakouts) {
    // The last test guards the m_bars lookups below, because the channel may name bars the chart
    // does not hold.
    if (b.barIndex < e || b.barIndex > h || b.barIndex >= int(m_bars.size())) continue;
    const float x = StructureX(b.barIndex);
    if (b.side == 1) {
      const float a = Y(m_bars[b.barIndex].low);
      // The marker points up at the bar's low from 10 px below. Its apex is held 2 px inside the
      // pane's bottom, so a low near the edge brings the marker closer to the bar.
      const float apex = std::min(float(m_mainPaneY + m_mainPaneH - 2), a + 10);
      Triangle(canvas, {x - 4, apex + 6}, {x + 4, apex + 6}, {x, apex}, 0xFFFFB84D);
      DrawChartLine(canvas, x, apex, x, a + 1, Paint::Stroke(0xD2FFB84D, 1));
    } else {
      const float a = Y(m_bars[b.barIndex].high);
      const float apex = std::max(float(m_mainPaneY + 2), a - 10);
      Triangle(canvas, {x - 4, apex - 6}, {x + 4, apex - 6}, {x, apex}, 0xFFFFB84D);
      DrawChartLine(canvas, x, apex, x, a - 1, Paint::Stroke(0xD2FFB84D, 1));
    }
  }
  // The prices are those at h, so when the channel's end is scrolled out of view the labels give
  // its values at the last visible bar.
  DrawEdgePriceLabel(canvas, upper(h), xh, Y(upper(h)), true, C);
  DrawEdgePriceLabel(canvas, lower(h), xh, Y(lower(h)), false, C);
}

void CKLineCharts::PaintOscBox(Canvas& canvas) {
  const auto& box = m_oscBox;
  if (!box.found || box.startBar >= box.endBar || m_bars.empty() || !(m_priceMax > m_priceMin)) return;
  const int L = m_lastVisible, count = int(m_bars.size());
  const int d = std::max(box.startBar, m_firstVisible), r = std::min(L, box.endBar);
  // n is how far the broken edge is carried on. Without a breakout it is just the right end of the
  // box. With endBar 120, 140 bars and L = 150, it is 139, the last existing bar.
  const int n = box.breakoutDirection != 0 ? std::min(L, std::max(box.endBar, std::min(count - 1, L))) : r;
  if (n < d) return;
  const uint32_t C = box.breakoutDirection == 1   ? 0xFFE06060
                     : box.breakoutDirection == 2 ? 0xFF48B070
                                                  : 0xFF60BECD;
  auto Y = [&](double p) { return float(PriceToY(p)); };
  const float xl = StructureX(d), xr = StructureX(r), yt = Y(box.upper), yb = Y(box.lower), ym = Y(box.mid);
  canvas.DrawRect(RectF{xl, yt, xr, yb}, Paint::Fill(WithAlpha(C, 0x16)));
  // Marks a zone of 15% of the height inside both edges: a box from 100 to 110 gets 108.5 to 110
  // and 100 to 101.5. Inverted bounds give 0 and no zones.
  const double z = std::max(0.0, (box.upper - box.lower) * 0.15);
  if (z > 0) {
    // Painted over the fill already there, so the two translucent layers add up and the zones look
    // stronger than the middle.
    canvas.DrawRect(RectF{xl, yt, xr, Y(box.upper - z)}, Paint::Fill(WithAlpha(C, 0x28)));
    canvas.DrawRect(RectF{xl, Y(box.lower + z), xr, yb}, Paint::Fill(WithAlpha(C, 0x28)));
  }
  DrawChartLine(canvas, xl, yt, xr, yt, Paint::Stroke(C, 1.6f));
  DrawChartLine(canvas, xl, yb, xr, yb, Paint::Stroke(C, 1.6f));
  DrawChartLine(canvas, xl, yt, xl, yb, Paint::Stroke(WithAlpha(C, 0x78), 1));
  DrawChartLine(canvas, xr, yt, xr, yb, Paint::Stroke(WithAlpha(C, 0x78), 1));
  DrawChartLine(canvas, xl, ym, xr, ym, Dashed(WithAlpha(C, 0x96), 1, {5, 5}));
  for (float cx : {xl, xr}) {
    for (float cy : {yt, yb}) canvas.DrawRect(RectF{cx - 2, cy - 2, cx + 2, cy + 2}, Paint::Fill(C));
  }
  // Touch marks point at the edge from outside and stop 1 px short of it. Bars beyond the visible
  // part of the box are skipped, as there is no edge drawn there to point at.
  for (int bar : box.upperTouchBars) {
    if (bar < d || bar > r) continue;
    const float x = StructureX(bar);
    Triangle(canvas, {x - 3, yt - 6}, {x + 3, yt - 6}, {x, yt - 1}, WithAlpha(C, 0xE6));
  }
  for (int bar : box.lowerTouchBars) {
    if (bar < d || bar > r) continue;
    const float x = StructureX(bar);
    Triangle(canvas, {x - 3, yb + 6}, {x + 3, yb + 6}, {x, yb + 1}, WithAlpha(C, 0xE6));
  }
  if (box.breakoutDirection != 0 && box.breakoutBar >= 0) {
    // Direction 1 extends the upper edge and other nonzero directions the lower one, so the dashed
    // line shows the level that was broken.
    const float edge = box.breakoutDirection == 1 ? yt : yb;
    DrawChartLine(canvas, xr, edge, StructureX(n), edge, Dashed(WithAlpha(C, 0xC8), 1.2f, {4, 4}));
    // The bar must lie in the drawn stretch, and also below count, because its high or low is read
    // from m_bars next.
    if (box.breakoutBar >= d && box.breakoutBar <= n && box.breakoutBar < count) {
      const float x = StructureX(box.breakoutBar);
      if (box.breakoutDirection == 1) {
        const float a = std::max(float(m_mainPaneY + 2), Y(m_bars[box.breakoutBar].high) - 10);
        Triangle(canvas, {x - 5, a - 7}, {x + 5, a - 7}, {x, a}, C);
      } else {
        const float a = std::min(float(m_mainPaneY + m_mainPaneH - 2), Y(m_bars[box.breakoutBar].low) + 10);
        Triangle(canvas, {x - 5, a + 7}, {x + 5, a + 7}, {x, a}, C);
      }
    }
  }
  DrawEdgePriceLabel(canvas, box.upper, xr, yt, true, C);
  DrawEdgePriceLabel(canvas, box.lower, xr, yb, false, C);
}

void CKLineCharts::PaintRule123And2B(Canvas& canvas) {
  if (!(m_priceMax > m_priceMin) || (m_rule123Patterns.empty() && m_rule2BPatterns.empty())) return;
  const int count = int(m_bars.size());
  auto Y = [&](double p) { return float(PriceToY(p)); };
  auto visible = [&](int bar) { return bar >= m_firstVisible && bar <= m_lastVisible; };
  for (const auto& p : m_rule123Patterns) {
    // A pattern without a signal has a negative signal bar; point3 then stands in as its right end
    // for culling and for the length of the trend line.
    const int s = p.signal.bar >= 0 ? p.signal.bar : p.point3.bar;
    if (s < m_firstVisible || p.trendStart.bar > m_lastVisible) continue;
    {
      // lo and hi gather the bars reached by the pattern's drawings, including the 3-bar and 5-bar
      // extensions. A drawing that reaches further must widen them too, or it may be skipped along
      // with the pattern.
      int lo = std::max(p.point1.bar - 3, 0), hi = s + 5;
      for (const PatternPoint* at :
           {&p.trendStart, &p.trendEnd, &p.trendBreak, &p.point3, &p.point2, &p.signal}) {
        // Points that were not found have negative bars and must not pull lo to the left.
        if (at->bar < 0) continue;
        lo = std::min(lo, at->bar);
        hi = std::max(hi, at->bar);
      }
      hi = std::max(hi, std::min(count - 1, p.point3.bar + 3));
      if (BesidePaintColumns(StructureX(lo) - 24, StructureX(hi) + 24)) continue;
    }
    const bool bottom = p.kind == 1;
    const uint32_t dot = bottom ? 0xFF32C832 : 0xFFFF3232, trend = bottom ? 0xFF50C850 : 0xFFFF5050;
    const int span = p.trendEnd.bar - p.trendStart.bar;
    if (span != 0) {
      // Carries the trend line on to bar s + 5. From 100 at bar 10 to 80 at bar 30 with s = 45, it
      // gives 80 + 20 * (-20) / 20 = 60. The price difference is a double, so the division is not
      // an integer one.
      const double q =
          p.trendEnd.price + (s + 5 - p.trendEnd.bar) * (p.trendEnd.price - p.trendStart.price) / span;
      DrawChartLine(canvas, StructureX(p.trendStart.bar), Y(p.trendStart.price), StructureX(s + 5), Y(q),
                    Dashed(trend, 2, {4, 2}, false));
    }
    auto label = [&](const PatternPoint& at, const char* number, bool above) {
      if (!visible(at.bar)) return;
      // t is the top of a 16 px tag, placed 18 px above the point or 4 px below it; the number's
      // baseline is 12 px further down.
      const float x = StructureX(at.bar), y = Y(at.price), t = above ? y - 18 : y + 4;
      canvas.DrawRect(RectF{x - 10, t - 1, x + 10, t + 15}, Paint::Fill(0xB41E1E1E, false));
      DrawChartText(canvas, number, x - 12, t + 12, 11, 0xFFFFFF00);
      canvas.DrawCircle(x, y, 3, Paint::Fill(dot, false));
    };
    // The printed numbers do not follow the field names: trendBreak is shown as 1, point3 as 2 and
    // signal as 3. For a bottom, 1 and 3 stand above their points and 2 below; a top is mirrored.
    label(p.trendBreak, "1", bottom);
    label(p.point3, "2", !bottom);
    if (p.signal.bar >= 0) label(p.signal, "3", bottom);
    if (visible(p.point1.bar)) {
      const float y = Y(p.point1.price);
      // Both ends are clamped to existing bars, so a pattern at the very start or end of the data
      // gets a shorter line.
      DrawChartLine(canvas, StructureX(std::max(p.point1.bar - 3, 0)), y,
                    StructureX(std::min(count - 1, p.point3.bar + 3)), y, Dashed(dot, 1.5f, {1, 2}, false));
    }
    if (p.signal.bar >= 0 && visible(p.point2.bar)) {
      const float y = Y(p.point2.price);
      DrawChartLine(canvas, StructureX(p.point2.bar), y, StructureX(p.signal.bar), y,
                    Dashed(0xFFFFFF00, 1, {1, 2}, false));
    }
    if (p.signal.bar >= 0 && visible(p.signal.bar)) {
      const float x = StructureX(p.signal.bar), y = Y(p.signal.price);
      if (bottom)
        Triangle(canvas, {x, y - 12}, {x - 5, y + 2}, {x + 5, y + 2}, dot, false);
      else
        Triangle(canvas, {x, y + 12}, {x - 5, y - 2}, {x + 5, y - 2}, dot, false);
    }
  }
  for (const auto& p : m_rule2BPatterns) {
    if (p.signalBar < m_firstVisible || p.firstBar > m_lastVisible) continue;
    const int lo = std::min({std::max(p.firstBar - 2, 0), p.secondBar, p.signalBar}),
              hi = std::max({std::min(count - 1, p.signalBar + 2), p.secondBar, p.signalBar});
    if (BesidePaintColumns(StructureX(lo) - 24, StructureX(hi) + 24)) continue;
    const bool bottom = p.kind == 1;
    const uint32_t color = bottom ? 0xFF00B4FF : 0xFFFF8C00;
    // The dotted level is drawn at the first extreme's price and carried past the signal, so the
    // second extreme can be compared with it by eye.
    const float y = Y(p.firstPrice);
    DrawChartLine(canvas, StructureX(std::max(p.firstBar - 2, 0)), y,
                  StructureX(std::min(count - 1, p.signalBar + 2)), y, Dashed(color, 1.5f, {4, 2}, false));
    if (visible(p.secondBar))
      canvas.DrawCircle(StructureX(p.secondBar), Y(p.secondPrice), 4, Paint::Fill(color, false));
    if (visible(p.signalBar)) {
      // o is the top of the "2B" tag, and the arrow below is placed from o as well, so it stays
      // clear of the tag on its outer side when o changes.
      const float x = StructureX(p.signalBar), o = Y(p.signalClose) + (bottom ? -18.0f : 4.0f);
      canvas.DrawRect(RectF{x - 12, o - 1, x + 12, o + 15}, Paint::Fill(0xB41E1E1E, false));
      DrawChartText(canvas, "2B", x - 14, o + 12, 11, color);
      if (bottom)
        Triangle(canvas, {x, o - 28}, {x - 4, o - 16}, {x + 4, o - 16}, color, false);
      else
        Triangle(canvas, {x, o + 28}, {x - 4, o + 16}, {x + 4, o + 16}, color, false);
    }
  }
}

}  // namespace quorvel::chart

namespace quorvel::chart {

void CKLineCharts::PaintChanAnalysis(Canvas& canvas) {
  // Price units per pixel. With prices from 10 to 20 over 500 px it is 0.02, so a price of 15 lies
  // 250 px above the bottom. The max guards against a pane of no height.
  const double unit = (m_priceMax - m_priceMin) / std::max(1, m_mainPaneH);
  auto Y = [&](double p) {
    return unit <= 1e-8 ? float(m_mainPaneY + m_mainPaneH)
                        : float(m_mainPaneY + m_mainPaneH - (p - m_priceMin) / unit);
  };
  auto X = [&](int i) { return StructureX(i); };
  const float half = m_bodyWidth * 0.5f;
  auto visible = [&](int bar) { return bar >= m_firstVisible && bar <= m_lastVisible; };
  const float top = float(m_mainPaneY), bottom = float(m_mainPaneY + m_mainPaneH);
  for (const auto& e : m_fibExtremes) {
    // Periods up to 88 are left out to keep the pane readable; of the rest, those from 144 up get
    // a stronger line.
    if (!visible(e.barIndex) || e.period <= 88) continue;
    const float x = X(e.barIndex);
    if (BesidePaintColumns(x - 10, x + 40)) continue;
    DrawChartLine(canvas, x, top, x, bottom, Dashed(e.period < 144 ? 0x19C8B464 : 0x28C8B464, 1, {1, 2}));
    const float dy = e.isHigh ? top + 2 : bottom - 12;
    DrawChartText(canvas, std::to_string(e.period), x - 6, dy + 9, 9, 0x46C8B464);
  }
  auto range_lines = [&](const std::vector<double>& high, const std::vector<double>& low, uint32_t color) {
    for (const auto* series : {&high, &low}) {
      // Both series are also cut to the length of high, so the low line ends no later than the
      // high line does.
      const int last = std::min<int>({m_lastVisible, int(high.size()) - 1, int(series->size()) - 1});
      std::vector<int> bars;
      auto points_over = [&](int from, int to) {
        std::vector<PointF> points;
        for (int i = from; i <= to; ++i) {
          // These points use the slot's left edge cut to whole pixels, not the bar centre that
          // StructureX gives. bars is filled in step with them, so matching entries describe the
          // same bar.
          points.push_back(
              {float(int(m_slotWidth * (i - m_firstVisible) + m_mainPaneX)), float(int(Y((*series)[i])))});
          bars.push_back(i);
        }
        return points;
      };
      const auto [from, to] = LineSpan(*this, last, [](int) { return true; });
      const auto points = points_over(from, to);
      DrawPaneDashedLine(canvas, points, bars, [&] { return points_over(m_firstVisible, last); }, color, 1,
                         {2, 3});
    }
  };
  range_lines(m_chanHigh34, m_chanLow34, 0x3CFF00FF);
  range_lines(m_chanHigh55, m_chanLow55, 0x3CFFFFFF);
  for (const auto& s : m_chanTrendSegments) {
    if (s.endBar < m_firstVisible || s.startBar > m_lastVisible) continue;
    // The start value is the base of the whole segment, so when it is off the price scale its
    // percentage levels are left out as well.
    if (s.startValue < m_priceMin || s.startValue > m_priceMax) continue;
    const float xl = X(std::max(s.startBar, m_firstVisible)) - half,
                xr = X(std::min(s.endBar, m_lastVisible)) + half;
    if (BesidePaintColumns(xl - 4, xr + 60)) continue;  // the level labels follow the right end
    DrawChartLine(canvas, xl, Y(s.startValue), xr, Y(s.startValue), Paint::Stroke(0x50FFFFFF, 1));
    // Levels step away from the start in the segment's direction: from 50, a rising segment gets
    // 55, 60 and 65, and a falling one 45, 40 and 35. labels must stay in the same order.
    const double factors[3] = {s.rising ? 1.1 : 0.9, s.rising ? 1.2 : 0.8, s.rising ? 1.3 : 0.7};
    const char* labels[3] = {s.rising ? "+10%" : "-10%", s.rising ? "+20%" : "-20%",
                             s.rising ? "+30%" : "-30%"};
    for (int k = 0; k < 3; ++k) {
      const double level = s.startValue * factors[k];
      if (level < m_priceMin || level > m_priceMax) continue;
      DrawChartLine(canvas, xl, Y(level), xr, Y(level),
                    Dashed(s.rising ? 0x32FF5050 : 0x3250FF50, 1, {4, 2}));
      DrawChartText(canvas, labels[k], xr + 2, Y(level) + 6, 9, s.rising ? 0x3CFF5050 : 0x3C50FF50);
    }
  }
  for (const auto& z : m_chanPivots) {
    if (z.endBar < m_firstVisible || z.startBar > m_lastVisible) continue;
    // The box is cut to the visible bars and then widened by half a body, so it encloses the
    // candles at both ends rather than stopping at their centres.
    const RectF r{X(std::max(z.startBar, m_firstVisible)) - half, Y(z.upper),
                  X(std::min(z.endBar, m_lastVisible)) + half, Y(z.lower)};
    if (BesidePaintColumns(r.left - 4, r.right + 4)) continue;
    canvas.DrawRect(r, Paint::Fill(0x236495ED));
    canvas.DrawRect(r, Dashed(0x646495ED, 1, {4, 2}));
  }
  if (!m_chanStrokes.empty()) {
    const Paint stroke = Paint::Stroke(0xC8FFFF00, 1.5f);
    for (const auto& k : m_chanStrokes) {
      if (k.end.barIndex < m_firstVisible || k.start.barIndex > m_lastVisible) continue;
      const float x0 = X(k.start.barIndex), x1 = X(k.end.barIndex);
      if (BesidePaintColumns(std::min(x0, x1) - 4, std::max(x0, x1) + 4)) continue;
      DrawChartLine(canvas, X(k.start.barIndex), Y(k.start.price), X(k.end.barIndex), Y(k.end.price), stroke);
    }
  }
  for (const auto& f : m_chanFractals) {
    if (!visible(f.barIndex)) continue;
    const float x = X(f.barIndex);
    if (BesidePaintColumns(x - 6, x + 6)) continue;
    // Kind 1 hangs above the high and points down; other kinds sit below the low and point up. The
    // 6 px gap keeps the mark off the wick.
    if (f.kind == 1) {
      const float y = Y(f.high);
      Triangle(canvas, {x - 3, y - 11}, {x + 3, y - 11}, {x, y - 6}, 0x96FF6464);
    } else {
      const float y = Y(f.low);
      Triangle(canvas, {x - 3, y + 11}, {x + 3, y + 11}, {x, y + 6}, 0x9664FF64);
    }
  }
  for (const auto& g : m_chanSignals) {
    if (!visible(g.barIndex)) continue;
    const float x = X(g.barIndex), y = Y(g.price);
    if (BesidePaintColumns(x - 18, x + 40)) continue;  // the signal's text
    // Kinds 0 and 2 are drawn below the price, 1 and 3 above it. An unknown kind draws nothing.
    switch (g.kind) {
      case 0:
        Triangle(canvas, {x - 3, y + 25}, {x + 3, y + 25}, {x, y + 20}, 0xDC32CD32);
        DrawChartText(canvas, app::Tr("低吸"), x - 14, y + 30, 10, 0xFF32CD32);
        break;
      case 1:
        Triangle(canvas, {x - 3, y - 25}, {x + 3, y - 25}, {x, y - 20}, 0xDCFF3232);
        DrawChartText(canvas, app::Tr("高抛"), x - 14, y - 22, 10, 0xFFFF3232);
        break;
      case 2:
        DrawChartDot(canvas, x, y + 12, 4, 0xC8FFA500);
        DrawChartText(canvas, app::TrFormat("买{}", 1), x - 12, y + 26, 10, 0xFFFFA500);
        break;
      case 3:
        DrawChartDot(canvas, x, y - 12, 4, 0xC800BFFF);
        DrawChartText(canvas, app::TrFormat("卖{}", 1), x - 12, y - 18, 10, 0xFF00BFFF);
        break;
      default:
        break;
    }
  }
}

}  // namespace quorvel::chart
