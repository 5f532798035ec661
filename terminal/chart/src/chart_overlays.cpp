// Main-pane painters: price scale, moving-average families, bands, SAR,
// Turtle channels, last price, high/low marks, order markers and legends.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "app/dialog_kit/ui_language.h"
#include "chart_label_layout.h"
#include "chart_paint_support.h"
#include "chart_raster.h"
#include "zov/canvas/text_measurer.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::Paint;
using zov::canvas::PointF;
using zov::canvas::RectF;

namespace {

// For the averages and the GMMA lines. Bands, dots and Turtle channels pass other LineValues, so a
// change to one family's rule need not touch the rest.
std::vector<PointF> InRangePoints(const CKLineCharts& c, const std::vector<double>& series) {
  return LinePoints(c, series, [&](double v) { return LineDraws(c, LineValues::kInRange, v); });
}

// One ARGB colour per entry of m_gmmaSeries, by the same index.
constexpr uint32_t kGmmaColors[12] = {0xFF69F0AE, 0xFF00E676, 0xFF00C853, 0xFF00A844, 0xFF00897B, 0xFF00695C,
                                      0xFF82B1FF, 0xFF448AFF, 0xFF2979FF, 0xFF536DFE, 0xFF7C4DFF, 0xFFB388FF};

// n must be 0 to 5, as it is not checked. The array is filled on each call, so the colours follow
// the current palette.
uint32_t LineColor(int n) {
  const auto& p = Palette();
  const uint32_t colors[6] = {p.indicatorLine1, p.indicatorLine2, p.indicatorLine3,
                              p.indicatorLine4, p.indicatorLine5, p.indicatorLine6};
  return colors[n];
}

}  // namespace

// Needs at least one bar. Callers use it after CKLineCharts_LastPriceTag has returned true or
// after their own check of the bar count.
std::string CKLineCharts_LastPriceText(const CKLineCharts& c) {
  return FormatPrice(c.m_priceFormat, c.m_bars.back().close);
}

// Gives the tag's vertical extent, or false and zeros when no tag is drawn. The scale labels and
// the high and low marks give way to this extent, so it has to match what PaintLastPrice draws.
bool CKLineCharts_LastPriceTag(const CKLineCharts& c, float* top, float* bottom) {
  *top = *bottom = 0;
  const int count = int(c.m_bars.size());
  // The tag shows only while the newest bar is the last visible one. Writing the price test as !(x
  // > 0) also turns away NaN.
  if (count == 0 || count != c.m_lastVisible + 1 || !(c.m_lastPrice > 0)) return false;
  const int y = c.PriceToY(c.m_lastPrice);
  if (c.IsLightMode()) {
    // Centred on the price and then pushed into the pane: in a pane of 0..400 a price at y 398
    // would give 389..407, so the tag moves to 382..400.
    float T = float(std::max(c.m_mainPaneY, y - 9));
    if (T + 18 > c.m_mainPaneY + c.m_mainPaneH) T = float(c.m_mainPaneY + c.m_mainPaneH - 18);
    *top = T;
    *bottom = T + 18;
  } else {
    // Inside the pane, as the light tag: below it lie the time axis's dates.
    const float T = std::clamp(float(y - 10), float(c.m_mainPaneY),
                               float(std::max(c.m_mainPaneY, c.m_mainPaneY + c.m_mainPaneH - 20)));
    *top = T;
    *bottom = T + 20;
  }
  return true;
}

namespace {

// The boxes of what a high or low mark must not cover in the main pane: each
// visible bar's range (wick and body) and each order marker's disc.
std::vector<RectF> MarkObstacles(const CKLineCharts& c) {
  std::vector<RectF> boxes;
  for (int i = std::max(0, c.m_firstVisible); i <= c.m_lastVisible && i < int(c.m_bars.size()); ++i) {
    const float x = float(c.m_mainPaneX + (i - c.m_firstVisible) * c.m_slotWidth);
    // A body narrower than a pixel still blocks one column, and the extra row at the bottom gives
    // a bar whose high equals its low a height of 1.
    boxes.push_back({x, float(c.PriceToY(c.m_bars[size_t(i)].high)), x + std::max(1.0f, float(c.m_bodyWidth)),
                     float(c.PriceToY(c.m_bars[size_t(i)].low)) + 1});
  }
  if (!c.m_showMarkers[0]) return boxes;
  for (size_t n = 0; n < c.m_orderMarkers.size(); ++n) {
    const auto& order = c.m_orderMarkers[n];
    // The same filters, price choice and column as in PaintOrderMarkers. If they differ, marks
    // avoid discs that are not there or cover ones that are.
    if (!order || order->status == 5 || order->status == 6) continue;
    // The stored bar index is used where there is one; the search by time is for markers beyond
    // the end of that list.
    const int index = n < c.m_orderMarkerBars.size()
                          ? c.m_orderMarkerBars[n]
                          : c.BarIndexAtTime(order->timestamp + c.m_markerTimeOffset);
    const double price = order->trade_price > 0 ? order->trade_price : order->price;
    if (index < c.m_firstVisible || index > c.m_lastVisible || price < c.m_priceMin || price > c.m_priceMax)
      continue;
    const float x =
        float(int(c.m_slotWidth * (index - c.m_firstVisible) + c.m_mainPaneX + 0.5 * c.m_bodyWidth));
    const float y = float(c.PriceToY(price));
    // The disc is drawn with a radius of 8, so this box leaves one more pixel around it.
    boxes.push_back({x - 9, y - 9, x + 9, y + 9});
  }
  return boxes;
}

// Where the high and low marks' texts go (the pane's top and bottom prices);
// an empty box for a mark with no room clear of the candles.
bool HighLowMarkBoxes(const CKLineCharts& c, RectF* high, RectF* low) {
  // Returns without writing the boxes, so a caller must check the result or make the same test
  // first.
  if (c.m_priceMax < -1e-6 && c.m_priceMin < -1e-6) return false;
  const auto font = GetChartTypeface(14);
  const auto metrics = c.Measurer().Metrics(font);
  // The sign of the ascent is dropped, and a font reporting no positive descent counts as 3 px.
  const float ascent = std::fabs(metrics.ascent), descent = metrics.descent > 0 ? metrics.descent : 3;
  const float height = ascent + descent;
  const RectF pane{float(c.m_mainPaneX), float(c.m_mainPaneY), float(c.m_mainPaneX + c.m_mainPaneW),
                   float(c.m_mainPaneY + c.m_mainPaneH)};
  const std::vector<RectF> obstacles = MarkObstacles(c);
  // The other mark is tested first, being a single comparison; only then are the bars and discs
  // searched.
  const auto clear = [&](const RectF& box, const RectF& other) {
    if (Overlap(box, other)) return false;
    return std::none_of(obstacles.begin(), obstacles.end(), [&](const RectF& o) { return Overlap(box, o); });
  };
  // Beside its bar as usual; when that lies on other bars, the nearest place
  // clear of them, further out, on the other side or further into the pane
  // (as far as half the pane away). None: the mark is left out, and the
  // scale's top or bottom label reads the price.
  const auto place = [&](double price, double index, bool below, const RectF& other) {
    // The index counts from the first visible bar, as RecalcLayout stores it, and x is cut to a
    // whole pixel as in PaintHighLowMarks.
    const float x = float(int(index * c.m_slotWidth + c.m_mainPaneX));
    const float y = float(c.PriceToY(price));
    const float width = c.Measurer().InkWidth(font, FormatPrice(c.m_priceFormat, price));
    const RectF first = PlaceMarkText(x, y, width, height, below, pane);
    if (clear(first, other)) return first;
    RectF best{0, 0, 0, 0};
    float best_distance = 0;
    // A pane 300 px high is searched up to 150 px from the anchor, and a very short one still up
    // to 24.
    const float reach = std::max(24.0f, 0.5f * pane.height());
    // A grid of trials: rows half a text height apart, six horizontal distances, and both sides of
    // the price with the wanted side first.
    for (float dy = 4; dy <= reach; dy += 0.5f * height) {
      for (float dx : {25.0f, 45.0f, 70.0f, 100.0f, 140.0f, 200.0f}) {
        for (bool side : {below, !below}) {
          const RectF box = PlaceMarkText(x, y, width, height, side, pane, dx, dy);
          const PointF centre = box.Center();
          // Measured from the box that came out, not from dx and dy, because PlaceMarkText may
          // have flipped or clamped it to somewhere else.
          const float distance = std::hypot(centre.x - x, centre.y - y);
          // The distance is compared first, so the search through the obstacles runs only for a
          // box that would become the best. An empty `best` lets the first clear box in.
          if ((best.IsEmpty() || distance < best_distance) && clear(box, other)) {
            best = box;
            best_distance = distance;
          }
        }
      }
    }
    return best;
  };
  // The high is placed first with no other mark to avoid; the low then has to stay clear of it.
  const RectF none{0, 0, 0, 0};
  *high = place(c.m_priceMax, c.m_highIndex, false, none);
  // A range of one price has one mark: a low beside the high would say it twice.
  const bool one_price =
      FormatPrice(c.m_priceFormat, c.m_priceMax) == FormatPrice(c.m_priceFormat, c.m_priceMin);
  *low = one_price ? none : place(c.m_priceMin, c.m_lowIndex, true, *high);
  // The last-price tag ranks first: a mark of its price a few letters from it is left out.
  float tag_top = 0, tag_bottom = 0;
  if (CKLineCharts_LastPriceTag(c, &tag_top, &tag_bottom)) {
    const std::string tag = CKLineCharts_LastPriceText(c);
    const auto beside_tag = [&](const RectF& mark, double price) {
      // The vertical gap between mark and tag, negative where they overlap: a mark at 100..116 and
      // a tag at 120..138 give 120 - 116 = 4.
      const float down = std::max(mark.top, tag_top) - std::min(mark.bottom, tag_bottom);
      return !mark.IsEmpty() && FormatPrice(c.m_priceFormat, price) == tag && down < height &&
             pane.right - mark.right < 4 * height;
    };
    // Runs after both are placed, so the low has already kept clear of a high that may be removed
    // here.
    if (beside_tag(*high, c.m_priceMax)) *high = none;
    if (beside_tag(*low, c.m_priceMin)) *low = none;
  }
  return true;
}

}  // namespace

// Label 0 is the top price and label 6 the bottom one, in six equal steps: for 100 to 130, label 2
// reads 130 - 2 * 30 / 6 = 120.
double CKLineCharts_ScaleLabelPrice(const CKLineCharts& c, int i) {
  return c.m_priceMax - i * (c.m_priceMax - c.m_priceMin) / 6;
}

// Returns a bit mask in which bit i stands for label i. Labels are removed in three passes: those
// too close to the tag or to a higher-ranked label, those beside a high or low mark, and those
// whose text was already given.
unsigned CKLineCharts_ScaleLabelsShown(const CKLineCharts& c) {
  // The last-price tag ranks first; scale labels under it, or under one
  // another in a short pane, are left out.
  const auto metrics = c.Measurer().Metrics(GetChartTypeface(14, false));
  const float ascent = std::fabs(metrics.ascent), descent = metrics.descent > 0 ? metrics.descent : 3;
  std::vector<AxisLabelSpan> spans;
  float tag_top = 0, tag_bottom = 0;
  const bool tag = CKLineCharts_LastPriceTag(c, &tag_top, &tag_bottom);
  // The tag takes entry 0 when it is shown, which moves label i to entry i + 1; the loop that
  // reads `keep` allows for that.
  if (tag) spans.push_back({tag_top, tag_bottom, 0});
  for (int i = 0; i <= 6; ++i) {
    // The same baseline as in PaintPriceScale, including the integer division: a pane height of
    // 400 gives steps of 66, so label 6 sits at 396 + 4. The two must change together.
    const float base = float(c.m_mainPaneY + i * (c.m_mainPaneH / 6) + 4);
    // The ends of the scale outrank the labels between them, so in a short pane the top and bottom
    // prices are the last to go.
    spans.push_back({base - ascent, base + descent, i == 0 || i == 6 ? 1 : 2});
  }
  const std::vector<bool> keep = KeepClearLabels(spans);
  unsigned shown = 0;
  for (int i = 0; i <= 6; ++i) {
    if (keep[size_t(i + (tag ? 1 : 0))]) shown |= 1u << i;
  }
  // The top and bottom labels read the pane's high and low, as the marks do:
  // a mark close beside its label says it already.
  RectF high, low;
  // The bars are checked first, as an empty chart has no bar for a mark. The boxes are read only
  // when the call reports that it filled them.
  if (!c.m_bars.empty() && HighLowMarkBoxes(c, &high, &low)) {
    // The x at which PaintPriceScale starts its labels.
    const float label_x = float(c.m_mainPaneX + c.m_mainPaneW + 10);
    const float line = ascent + descent;
    const auto beside = [&](const RectF& mark, int i) {
      const float base = float(c.m_mainPaneY + i * (c.m_mainPaneH / 6) + 4);
      const float down = std::max(mark.top, base - ascent) - std::min(mark.bottom, base + descent);
      // Beside means less than one line apart vertically and less than four lines horizontally,
      // like the test against the tag in HighLowMarkBoxes.
      return down < line && label_x - mark.right < 4 * line;
    };
    if (!high.IsEmpty() && beside(high, 0)) shown &= ~1u;
    if (!low.IsEmpty() && beside(low, 6)) shown &= ~(1u << 6);
  }
  // A narrow range rounds neighbouring labels to one text (all of them for
  // one price): each text is read once, by the tag or its topmost label.
  std::set<std::string> said;
  // Entered before the labels, so a label that rounds to the last price gives way to the tag.
  if (tag) said.insert(CKLineCharts_LastPriceText(c));
  for (int i = 0; i <= 6; ++i) {
    if ((shown & (1u << i)) == 0) continue;
    // insert reports false for a text already there. With two decimals and a range of 1.00 to
    // 1.02, the labels read 1.02, 1.02, 1.01, 1.01, 1.01, 1.00, 1.00, and labels 0, 2 and 5
    // remain.
    if (!said.insert(FormatPrice(c.m_priceFormat, CKLineCharts_ScaleLabelPrice(c, i))).second)
      shown &= ~(1u << i);
  }
  return shown;
}

void CKLineCharts::PaintPriceScale(Canvas& canvas) {
  Paint tick = Paint::Stroke(0xFF7D7D7D, 1, false);
  tick.SetDash({2, 2});
  const int x = m_mainPaneX, y = m_mainPaneY, w = m_mainPaneW, h = m_mainPaneH;
  // Ticks mark the five inner steps and are drawn even where the label is left out.
  for (int k = 1; k <= 5; ++k)
    canvas.DrawLine(float(x + w), float(y + k * (h / 6)), float(x + w + 10), float(y + k * (h / 6)), tick);
  // Asked once before the loop, as it measures text and searches places for both marks.
  const unsigned shown = CKLineCharts_ScaleLabelsShown(*this);
  for (int i = 0; i <= 6; ++i) {
    if ((shown & (1u << i)) == 0) continue;
    DrawChartText(canvas, FormatPrice(m_priceFormat, CKLineCharts_ScaleLabelPrice(*this, i)),
                  float(x + w + 10), float(y + i * (h / 6) + 4), 14, Palette().chartScaleText);
  }
}

// `bit` names one overlay; a value other than EMA or MA is painted as MA2. The families share
// m_maSeries 0 to 3, so the series must have been calculated for the overlay being painted.
void CKLineCharts::PaintMaFamily(Canvas& canvas, uint32_t bit) {
  m_barStepPx = static_cast<int>(m_slotWidth);
  if (bit == kOverlayEma) {
    for (int n = 0; n < 4; ++n) {
      if (m_maParams.emaLines[n].visible)
        DrawChartPolyline(canvas, InRangePoints(*this, m_maSeries[n]), LineColor(n), 1, false);
    }
    const std::vector<double>* extra[2] = {&m_emaSeries5, &m_emaSeries6};
    const uint32_t glow[2] = {0x37FFB03B, 0x37C678FF}, line[2] = {0xFFFFB03B, 0xFFC678FF};
    for (int n = 0; n < 2; ++n) {
      if (!m_maParams.emaLines[4 + n].visible) continue;
      // Built once for both strokes. The wide translucent stroke goes first, so that the thin
      // opaque one lies on top of its glow.
      const auto points = InRangePoints(*this, *extra[n]);
      DrawChartPolyline(canvas, points, glow[n], 4.4f, false);
      DrawChartPolyline(canvas, points, line[n], 1.8f, false);
    }
  } else if (bit == kOverlayMa) {
    for (int n = 0; n < 4; ++n) {
      if (m_maParams.maLines[n].visible)
        DrawChartPolyline(canvas, InRangePoints(*this, m_maSeries[n]), LineColor(n), 1, false);
    }
  } else {
    for (int n = 0; n < 6; ++n) {
      if (m_maParams.ma2Lines[n].visible)
        DrawChartPolyline(canvas, InRangePoints(*this, m_maSeries[n]), LineColor(n), 1, false);
    }
  }
}

void CKLineCharts::PaintBollBand(Canvas& canvas) {
  // A flat range cannot be mapped to rows, so nothing is painted. The max(1, ...) prevents a
  // division by zero in a pane without height.
  if ((m_priceMax - m_priceMin) / std::max(1, m_mainPaneH) <= 1e-12) return;
  const uint32_t fill = IsLightMode() ? 0x2EB385F8 : 0x8021202E;
  ChartRaster raster(canvas);
  bool have = false;
  PointF pu{}, pl{};
  // Ends with the shorter of the two edges, as each step below reads both at the same index.
  const int last = std::min<int>({m_lastVisible, int(m_bollUpper.size()) - 1, int(m_bollLower.size()) - 1});
  const ValueRows rows(m_priceMin, m_priceMax, m_mainPaneY, m_mainPaneH);
  auto drawn = [&](int i) { return m_bollUpper[i] > 0 && m_bollLower[i] > 0; };
  const auto [from, to] = LineSpan(*this, last, drawn);
  for (int i = from; i <= to; ++i) {
    // `have` stays set over a skipped bar, so the next strip reaches from the last bar drawn
    // across the gap.
    if (!drawn(i)) continue;
    const float x = float(int(m_slotWidth * (i - m_firstVisible) + m_mainPaneX));
    const PointF u{x, float(rows(m_bollUpper[i]))}, l{x, float(rows(m_bollLower[i]))};
    // Neighbouring bars sit in successive columns, so each quadrilateral is a strip.
    if (have) raster.FillStrip(pu.x, pu.y, pl.y, u.x, u.y, l.y, fill);
    // This bar's edge becomes the left side of the next strip, so neighbouring strips meet in the
    // same whole-pixel column.
    pu = u;
    pl = l;
    have = true;
  }
}

void CKLineCharts::PaintBollLines(Canvas& canvas) {
  if ((m_priceMax - m_priceMin) / std::max(1, m_mainPaneH) <= 1e-12) return;
  // All three series are required, even if only one of the lines is switched on.
  if (m_bollUpper.empty() || m_bollMid.empty() || m_bollLower.empty()) return;
  auto positive = [this](double v) { return LineDraws(*this, LineValues::kPositive, v); };
  if (m_maParams.bollUpperVisible)
    DrawChartPolyline(canvas, LinePoints(*this, m_bollUpper, positive), 0xFFB385F8, 1, false);
  if (m_maParams.bollMidVisible)
    DrawChartPolyline(canvas, LinePoints(*this, m_bollMid, positive), 0xFFEB40B5, 1, false);
  if (m_maParams.bollLowerVisible)
    DrawChartPolyline(canvas, LinePoints(*this, m_bollLower, positive), 0xFFB385F8, 1, false);
}

void CKLineCharts::PaintGmmaLines(Canvas& canvas) {
  for (int n = 0; n < 12; ++n) {
    if (!m_gmmaSeries[n].empty())
      DrawChartPolyline(canvas, InRangePoints(*this, m_gmmaSeries[n]), kGmmaColors[n], 1, false);
  }
}

void CKLineCharts::PaintSarDots(Canvas& canvas) {
  if (m_sarSeries.empty()) return;
  const float e = std::max(m_bodyWidth, 2.0f);
  // About a third of the body width, held between 2 and 3.6 px: a body of 5 gives 1.6 and so 2,
  // one of 9 gives 2.88, one of 27 stops at 3.6.
  const float r = std::min(std::max(0.32f * e, 2.0f), 3.6f);
  const uint32_t bg = Palette().chartBackground;
  const int R = (bg >> 16) & 0xFF, G = (bg >> 8) & 0xFF, B = bg & 0xFF;
  // A weighted brightness from 0 to 2550, split near the middle: a background under 1280 gets a
  // pale ring and a lighter one a dark ring.
  const uint32_t ring = 3 * R + 6 * G + B < 1280 ? 0x96FFFFFF : 0x6E000000;
  const auto [from, to] = PaintBars();
  const int last = std::min<int>(to, int(m_sarSeries.size()) - 1);
  const uint32_t rise = Palette().barRise, fall = Palette().barFall;
  const ValueRows rows(m_priceMin, m_priceMax, m_mainPaneY, m_mainPaneH);
  ChartRaster raster(canvas);
  for (int i = from; i <= last; ++i) {
    const double v = m_sarSeries[i];
    if (!LineDraws(*this, LineValues::kDots, v)) continue;
    // A dot under the close takes the rising colour. The index test comes first, because the
    // series may be longer than the bars; a dot past them counts as below.
    const bool below = i >= int(m_bars.size()) || v < m_bars[i].close;
    const uint32_t c = below ? rise : fall;
    const float cx = float(int(m_slotWidth * (i - m_firstVisible) + m_mainPaneX)) + 0.5f * e;
    const float cy = float(rows(v));
    // The halo reuses the dot's colour with its alpha replaced by 0x30 and reaches 1.8 px beyond
    // it.
    const ChartRaster::DotLayer layers[3] = {
        {r + 1.8f, false, (c & 0x00FFFFFF) | 0x30000000}, {r, false, c}, {r, true, ring}};
    raster.StackedDot(cx, cy, layers);
  }
}

void CKLineCharts::PaintTurtleChannels(Canvas& canvas) {
  if (m_turtleSeries[0].empty() || m_turtleSeries[1].empty()) return;
  auto keep = [&](double v) { return LineDraws(*this, LineValues::kTurtle, v); };
  struct Line {
    int upper;
    uint32_t color;
    std::vector<float> dash;
  };
  // Each entry names the index of an upper line, with its lower line at the next index. Pair 0
  // comes last, so it is painted over the other two.
  const Line lines[3] = {{4, 0xFF50D282, {2, 3}}, {2, 0xFF41A5FA, {7, 4}}, {0, 0xFFBB5FFF, {5, 2}}};
  for (const auto& line : lines) {
    for (const auto* series : {&m_turtleSeries[line.upper], &m_turtleSeries[line.upper + 1]}) {
      std::vector<int> bars;
      const auto points = LinePoints(*this, *series, keep, false, &bars);
      // The second set of points goes in as a callable, so it is built only if DrawPaneDashedLine
      // calls for it.
      DrawPaneDashedLine(
          canvas, points, bars, [&] { return LinePoints(*this, *series, keep, true); }, line.color, 1,
          line.dash);
    }
  }
}

void CKLineCharts::PaintLastPrice(Canvas& canvas) {
  const int count = int(m_bars.size());
  // The same condition as in CKLineCharts_LastPriceTag, so the call further down is sure to fill
  // in the extent.
  if (count == 0 || count != m_lastVisible + 1 || !(m_lastPrice > 0)) return;
  const bool light = IsLightMode();
  const auto& p = Palette();
  const int y = PriceToY(m_lastPrice);
  // The change is taken against the previous close; a chart with a single bar compares that bar
  // with its own open.
  const double prev = count > 1 ? m_bars[count - 2].close : m_bars[0].open;
  const bool rising = m_bars[count - 1].close >= prev;
  const uint32_t color = light ? (rising ? p.riseText : p.fallText) : 0xFFFFFFFF;
  Paint line = Paint::Stroke(color, 1);
  line.SetDash({4, 2});
  // Spans the visible slots rather than the pane, so it stops before the bars kept free at the
  // right.
  DrawChartLine(canvas, float(m_mainPaneX), float(y), float(int(m_slotWidth * m_visibleBars + m_mainPaneX)),
                float(y), line);
  const std::string text = CKLineCharts_LastPriceText(*this);
  const int right = m_mainPaneX + m_mainPaneW;
  if (light) {
    const auto ink = Measurer().InkBounds(GetChartTypeface(12), text);
    const float L = float(right + 4);
    // Repeats the light-mode placement of CKLineCharts_LastPriceTag. A change to one has to be
    // made in the other, or scale labels would be hidden in the wrong place.
    float T = float(std::max(m_mainPaneY, y - 9));
    if (T + 18 > m_mainPaneY + m_mainPaneH) T = float(m_mainPaneY + m_mainPaneH - 18);
    canvas.DrawRoundRect(RectF{L, T, L + ink.width() + 12, T + 18}, 3, Paint::Fill(color));
    // Text is placed by its baseline, so the middle of the ink is taken off to centre it: ink from
    // -9 to 0 puts the baseline at T + 13.5.
    DrawChartText(canvas, text, L + 6, T + 9 - (ink.top + ink.bottom) / 2, 12, 0xFFFFFFFF);
  } else {
    float top = 0, bottom = 0;
    CKLineCharts_LastPriceTag(*this, &top, &bottom);
    constexpr uint32_t kFill = 0xC0FF5C5C;
    canvas.DrawRect(RectF{float(right), top, float(right + 100), bottom}, Paint::Fill(kFill));
    // The grey made light enough to read on the fill as it shows on this
    // skin, with a margin for the fill's blend rounding.
    const uint32_t ground = p.chartBackground | 0xFF000000u;
    // The fill is translucent, so contrast is judged against its blend with the background. With
    // alpha 192, a red of 255 over black shows as 255 * 192 / 255 = 192.
    const unsigned a = kFill >> 24;
    const auto over = [&](int shift) {
      // Each channel is shifted back to its own place, so the three can be joined with OR.
      return ((((kFill >> shift) & 0xFF) * a + ((ground >> shift) & 0xFF) * (255 - a)) / 255) << shift;
    };
    const uint32_t shown = 0xFF000000u | over(16) | over(8) | over(0);
    DrawChartText(canvas, text, float(right), top + 14, 14,
                  app::LightenToContrast(0xFFC0C0C0, shown, app::kReadableContrast + 0.2));
  }
}

void CKLineCharts::PaintHighLowMarks(Canvas& canvas) {
  // The same test as in HighLowMarkBoxes, whose result is therefore not checked below: once past
  // this line, both boxes are filled.
  if (m_priceMax < -1e-6 && m_priceMin < -1e-6) return;
  const uint32_t color = Palette().chartLabelText;
  const int xh = int(m_highIndex * m_slotWidth + m_mainPaneX),
            xl = int(m_lowIndex * m_slotWidth + m_mainPaneX);
  const int yh = PriceToY(m_priceMax), yl = PriceToY(m_priceMin);
  // Each mark stays inside the main pane (clear of the time axis below it),
  // on the side of its bar that has room.
  const auto metrics = Measurer().Metrics(GetChartTypeface(14));
  const float ascent = std::fabs(metrics.ascent);
  RectF high_box, low_box;
  HighLowMarkBoxes(*this, &high_box, &low_box);
  auto mark = [&](double price, int x, int y, const RectF& box) {
    // An empty box means the mark found no room or was dropped in favour of the tag.
    if (box.IsEmpty()) return;
    const std::string text = FormatPrice(m_priceFormat, price);
    DrawChartText(canvas, text, box.left, box.top + ascent, 14, color);
    // The leader line starts at the corner of the text box nearest the price and stops 10 px short
    // of the bar's x: for a bar at 200 and text from 225, it runs from 225 to 210.
    const float end_x = box.left >= float(x) ? box.left : box.right;
    const float end_y = box.top >= float(y) ? box.top : box.bottom;
    canvas.DrawLine(end_x, end_y, float(x + (end_x >= float(x) ? 10 : -10)), float(y),
                    Paint::Stroke(color, 1));
  };
  mark(m_priceMax, xh, yh, high_box);
  mark(m_priceMin, xl, yl, low_box);
}

// Draws a disc with a letter for each order whose bar and price are in view. MarkObstacles applies
// the same tests to keep the high and low marks off these discs.
void CKLineCharts::PaintOrderMarkers(Canvas& canvas) {
  if (!m_showMarkers[0] || m_bars.empty()) return;
  for (size_t n = 0; n < m_orderMarkers.size(); ++n) {
    const auto& order = m_orderMarkers[n];
    // Entries may be null, so the pointer is tested before the status is read.
    if (!order || order->status == 5 || order->status == 6) continue;
    const int index = n < m_orderMarkerBars.size() ? m_orderMarkerBars[n]
                                                   : BarIndexAtTime(order->timestamp + m_markerTimeOffset);
    if (index < m_firstVisible || index > m_lastVisible) continue;
    // The traded price is preferred; the order's own price serves while no positive one is
    // present.
    const double price = order->trade_price > 0 ? order->trade_price : order->price;
    if (price < m_priceMin || price > m_priceMax) continue;
    // A degenerate range maps to the pane bottom, as PriceToY does.
    const int y = PriceToY(price);
    const int x = int(m_slotWidth * (index - m_firstVisible) + m_mainPaneX + 0.5 * m_bodyWidth);
    // Any value other than 0 counts as a sell.
    const bool sell = order->buysell != 0;
    canvas.DrawCircle(float(x), float(y), 8, Paint::Fill(sell ? 0xFF00C800 : 0xFFC80000, false));
    const std::string letter = sell ? "S" : "B";
    // Half the letter's ink width is taken off below, so that S and B both sit centred on the
    // disc.
    const float w = Measurer().InkWidth(GetChartTypeface(11), letter);
    DrawChartText(canvas, letter, x - w / 2, float(y + 4), 11, 0xFFFFFFFF);
  }
}

// --- legends -------------------------------------------------------------------------------------------

namespace {

// How far a legend text moves the row on (its ink and a pixel each side).
float LegendAdvance(const zov::canvas::RectF& ink) {
  // Used both for the test of whether an entry fits and for the actual step, so the two agree.
  return ink.width() + 2;
}

float DrawLegendText(CKLineCharts& c, Canvas& canvas, const std::string& text, float x, float y,
                     uint32_t color, float size) {
  const auto ink = c.Measurer().InkBounds(GetChartTypeface(size), text);
  // Ink up to 14 px high gets the same baseline, y + 14, which keeps the texts of a row level
  // although their ink differs in height.
  c.DrawChartText(canvas, text, x + 1, y + std::max(ink.height() + 4, 18.0f) - 4, size,
                  ReadableOnChart(color));
  return LegendAdvance(ink);
}

// Leaves *out as it was on failure. Callers reuse one variable across several series, so the
// result has to be tested before the value.
bool ValueAt(const std::vector<double>& series, int index, double* out) {
  if (index < 0 || index >= int(series.size())) return false;
  *out = series[index];
  return true;
}

}  // namespace

namespace {

// The trend channels' legend rows from `row_y` down; returns the row after them.
float PaintTrendChannelLegends(CKLineCharts& chart, Canvas& canvas, float x0, float row_y, int L) {
  for (const ChartTrendChannel* ch : {&chart.m_upTrendChannel, &chart.m_downTrendChannel}) {
    if (!ch->found) continue;
    const uint32_t color = ch->direction == 1 ? 0xFFDC5F5F : ch->direction == 2 ? 0xFF55AA73 : 0xFF788CA5;
    const char* word = ch->direction == 1 ? "↑" : ch->direction == 2 ? "↓" : "→";
    // The channel is read at the last visible bar, held within its own ends: for a channel over
    // 300..480, a last visible bar of 450 gives 450, 499 gives 480 and 200 gives 300.
    const int c = std::min(ch->endBar, std::max(L, ch->startBar));
    // The slope applies to the bar's index in the whole data, not to its position in the window.
    const double mid = ch->slope * c + ch->intercept;
    const std::string text = app::TrFormat(
        "趋势通道({}) {}  U:{}  M:{}  L:{}  R²:{:.2f}", ch->endBar - ch->startBar + 1, word,
        FormatPrice(chart.m_priceFormat, mid + ch->upperOffset), FormatPrice(chart.m_priceFormat, mid),
        FormatPrice(chart.m_priceFormat, mid + ch->lowerOffset), ch->rSquared);
    row_y += 2;
    chart.DrawChartText(canvas, text, x0, row_y + 11, 11, color);
    if (!ch->breakouts.empty()) {
      int up = 0, down = 0;
      // Side 0 counts as up and any other as down. The wording before the counts depends on
      // whether the latest breakout lies on the channel's last bar.
      for (const auto& b : ch->breakouts) (b.side == 0 ? up : down) += 1;
      const char* lead = ch->breakouts.back().barIndex == ch->endBar ? "变盘↯" : "破位";
      chart.DrawChartText(canvas, fmt::format("  {} ↑{} ↓{}", app::Tr(lead), up, down),
                          x0 + chart.Measurer().InkWidth(GetChartTypeface(11), text), row_y + 11, 11,
                          0xFFFFB84D);
    }
    row_y += 14;
  }
  return row_y;
}

// The averages' values in a row after the chart's title, as far as the row has room.
void PaintAverageLegends(CKLineCharts& c, Canvas& canvas) {
  const int L = c.m_lastVisible;
  const float title = c.Measurer().InkWidth(GetChartTypeface(14), CKLineCharts_ShownTitle(c));
  // Starts after the title as it is shown, and after 76 px for the period button when there is
  // one.
  float x = c.m_ctrlRect.x + (c.m_showPeriodButton ? 76 : 0) + title + 6;
  const float y = float(c.m_ctrlRect.y + 3);
  // The row ends before the adjust button (or the chart's edge): the entries
  // that would run under it or past the chart are left out, from the first
  // that does not fit on.
  const float row_end = CKLineCharts_TitleRowEnd(c);
  // Shared by all the groups: once an entry does not fit, neither the rest of its group nor a
  // later group is drawn, even if a shorter text would fit.
  bool row_full = false;
  auto group = [&](const char* name, const MaLine* lines, const std::vector<double>* const* series,
                   const uint32_t* colors, int count) {
    for (int n = 0; n < count && !row_full; ++n) {
      double v = 0;
      // Averages that are hidden, too short or practically 0 are skipped and take no room in the
      // row.
      if (!lines[n].visible || !ValueAt(*series[n], L, &v) || v < 1e-6) continue;
      const std::string text = fmt::format("{}{}={}", name, lines[n].period, FormatPrice(c.m_priceFormat, v));
      if (x + LegendAdvance(c.Measurer().InkBounds(GetChartTypeface(14), text)) > row_end) {
        row_full = true;
        break;
      }
      x += DrawLegendText(c, canvas, text, x, y, colors[n], 14) + 8;
    }
  };
  const std::vector<double>* ma[6] = {&c.m_maSeries[0], &c.m_maSeries[1], &c.m_maSeries[2],
                                      &c.m_maSeries[3], &c.m_maSeries[4], &c.m_maSeries[5]};
  const uint32_t colors[6] = {LineColor(0), LineColor(1), LineColor(2),
                              LineColor(3), LineColor(4), LineColor(5)};
  auto inside = [&](int n) { return L >= 0 && L < int(c.m_maSeries[n].size()); };
  if ((c.m_mainOverlays & kOverlayEma) && inside(0) && inside(1) && inside(2) && inside(3)) {
    // The first four EMA lines share storage with the other averages, while the last two have
    // series and colours of their own.
    const std::vector<double>* ema[6] = {ma[0], ma[1], ma[2], ma[3], &c.m_emaSeries5, &c.m_emaSeries6};
    const uint32_t ema_colors[6] = {colors[0], colors[1], colors[2], colors[3], 0xFFFFB03B, 0xFFC678FF};
    group("EMA", c.m_maParams.emaLines.data(), ema, ema_colors, 6);
  }
  if ((c.m_mainOverlays & kOverlayMa) && inside(0) && inside(1) && inside(2) && inside(3)) {
    group("MA", c.m_maParams.maLines.data(), ma, colors, 4);
  }
  if ((c.m_mainOverlays & kOverlayMa2) && inside(0) && inside(4) && inside(5)) {
    group("MA", c.m_maParams.ma2Lines.data(), ma, colors, 6);
  }
}

}  // namespace

// Writes the averages beside the title, then one block per active overlay down the pane. row_y is
// the running position: each block moves it past its own rows, so the order of the blocks here is
// their order on the chart.
void CKLineCharts::PaintLegends(Canvas& canvas) {
  const int L = m_lastVisible;
  PaintAverageLegends(*this, canvas);
  // Pane rows.
  const float x0 = float(m_mainPaneX + 5);
  float row_y = float(m_mainPaneY + 2);
  const uint32_t ov = m_mainOverlays;
  // Adds 2 px when one of the overlays named by the caller is also on, and returns the left edge
  // at which the row starts.
  auto begin_row = [&](bool gap) {
    if (gap) row_y += 2;
    return x0;
  };
  double v = 0;
  if (ov & kOverlayBoll) {
    float rx = begin_row(ov & (kOverlayEma | kOverlayMa | kOverlayMa2));
    if (m_maParams.bollUpperVisible && ValueAt(m_bollUpper, L, &v) && v > 0)
      rx += DrawLegendText(*this, canvas, fmt::format("BOLL UP {:.2f}  ", v), rx, row_y, 0xFFB385F8, 11);
    if (m_maParams.bollMidVisible && ValueAt(m_bollMid, L, &v) && v > 0)
      rx += DrawLegendText(*this, canvas, fmt::format("MID {:.2f}  ", v), rx, row_y, 0xFFEB40B5, 11);
    if (m_maParams.bollLowerVisible && ValueAt(m_bollLower, L, &v) && v > 0)
      rx += DrawLegendText(*this, canvas, fmt::format("LOW {:.2f}  ", v), rx, row_y, 0xFFB385F8, 11);
    row_y += 14;
  }
  if (ov & kOverlaySar) {
    float rx = begin_row(ov & (kOverlayEma | kOverlayMa | kOverlayBoll | kOverlayMa2));
    // Also requires a bar at L, because the colour below compares the value with that bar's close.
    const bool have = ValueAt(m_sarSeries, L, &v) && v > 0 && L < int(m_bars.size());
    const uint32_t color = !have ? 0xFFC0C0C0 : v < m_bars[L].close ? Palette().barRise : Palette().barFall;
    rx += DrawLegendText(*this, canvas, "SAR(0.02,0.2)  ", rx, row_y, color, 11);
    if (have) DrawLegendText(*this, canvas, fmt::format("{:.2f}", v), rx, row_y, color, 11);
    row_y += 14;
  }
  if (ov & kOverlayGmma) {
    float rx = begin_row(ov & (kOverlayEma | kOverlayMa | kOverlayBoll | kOverlayMa2 | kOverlaySar));
    rx += DrawLegendText(*this, canvas, app::Tr("顾比") + "  ", rx, row_y, 0xFFC0C0C0, 11);
    // Only the first and the last of the twelve lines are given a value here.
    if (ValueAt(m_gmmaSeries[0], L, &v) && v > 1e-6)
      rx += DrawLegendText(*this, canvas, fmt::format("E{}={}  ", 3, FormatPrice(m_priceFormat, v)), rx,
                           row_y, 0xFF00C853, 11);
    if (ValueAt(m_gmmaSeries[11], L, &v) && v > 1e-6)
      DrawLegendText(*this, canvas, fmt::format("E{}={}", 60, FormatPrice(m_priceFormat, v)), rx, row_y,
                     0xFF448AFF, 11);
    row_y += 14;
  }
  if (ov & kOverlayTurtle) {
    begin_row(ov & (kOverlayEma | kOverlayMa | kOverlayBoll | kOverlayMa2 | kOverlaySar | kOverlayGmma));
    DrawChartText(canvas, app::Tr("海龟") + "(21,34,55)", x0, row_y + 11, 11, 0xFFC0C0C0);
    const int windows[3] = {21, 34, 55};
    for (int n = 0; n < 3; ++n) {
      double lo = 0;
      if (!ValueAt(m_turtleSeries[2 * n], L, &v) || !(v > 0)) continue;
      // `lo` was set to 0 just before, and that is what shows if the lower line has no entry at
      // this bar.
      ValueAt(m_turtleSeries[2 * n + 1], L, &lo);
      // Moved before the text, as the title holds the first row; the step after the loop leaves
      // the last row. With all three windows shown, the title is at y, the rows at y + 14, 28 and
      // 42, and the next block starts from y + 56.
      row_y += 14;
      DrawChartText(canvas, fmt::format("  {} U:{:.2f}  L:{:.2f}", windows[n], v, lo), x0, row_y + 11, 11,
                    0xFFC0C0C0);
    }
    row_y += 14;
  }
  // For overlays with a single line of text: 2 px of space and a row of 14.
  auto fixed_row = [&](const std::string& text, uint32_t color) {
    row_y += 2;
    DrawChartText(canvas, text, x0, row_y + 11, 11, color);
    row_y += 14;
  };
  if (ov & kOverlayChan) {
    int low = 0, high = 0;
    // Kinds 0 and 2 count as low and any other as high; the conditional yields the counter itself,
    // which is then raised.
    for (const auto& s : m_chanSignals) (s.kind == 0 || s.kind == 2 ? low : high) += 1;
    fixed_row(app::TrFormat("缠论(笔:{} 中枢:{} 低吸:{} 高抛:{})", m_chanStrokes.size(), m_chanPivots.size(),
                            low, high),
              0xFFFFFF00);
  }
  if (ov & kOverlayWave) fixed_row(app::Tr("波浪") + "(34,55)", 0xFFFF00C8);
  if ((ov & kOverlayTrendChannel) && (m_upTrendChannel.found || m_downTrendChannel.found))
    row_y = PaintTrendChannelLegends(*this, canvas, x0, row_y, L);
  if ((ov & kOverlayOscBox) && m_oscBox.found) {
    const auto& box = m_oscBox;
    const uint32_t color = box.breakoutDirection == 1   ? 0xFFE06060
                           : box.breakoutDirection == 2 ? 0xFF48B070
                                                        : 0xFF60BECD;
    const char* word = box.breakoutDirection == 1   ? "向上突破↑"
                       : box.breakoutDirection == 2 ? "向下跌破↓"
                                                    : "震荡→";
    // The box's height relative to its middle: 100 to 110 around 105 gives 9.5%. A middle of
    // practically 0 shows 0 rather than dividing by it.
    const double percent = std::fabs(box.mid) <= 1e-9 ? 0 : (box.upper - box.lower) / box.mid * 100;
    fixed_row(app::TrFormat("震荡箱体({}) {}  顶:{}  底:{}  幅:{}({:.1f}%)  触:↑{} ↓{}",
                            box.endBar - box.startBar + 1, app::Tr(word),
                            FormatPrice(m_priceFormat, box.upper), FormatPrice(m_priceFormat, box.lower),
                            FormatPrice(m_priceFormat, box.upper - box.lower), percent, box.upperTouches,
                            box.lowerTouches),
              color);
  }
  if (ov & kOverlayRule123) {
    fixed_row(app::TrFormat("123法则:{}  2B法则:{}", m_rule123Patterns.size(), m_rule2BPatterns.size()),
              0xFFFFFFC8);
  }
}

}  // namespace quorvel::chart
