// The sub-pane painters: one table row per indicator names its lines, scale,
// title and value texts; MACD and the volume panes add their bars.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/dialog_kit/ui_language.h"
#include "chart_paint_support.h"
#include "zov/canvas/text_measurer.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::Paint;
using zov::canvas::PointF;
using zov::canvas::RectF;

namespace {

// One line of a pane. series is borrowed from the chart, so a PaneLine must not outlive the vector
// or be kept while the chart's data is replaced. format is handed to fmt at run time and has to
// suit a single double.
struct PaneLine {
  const std::vector<double>* series;
  uint32_t color;
  const char* format;  // value text, empty for none
  int offset;          // of the value text from paneX + 5
  float width = 1;
};

// Built afresh by SpecOf on each call. The defaults describe a pane with no title, no lines and an
// empty range, which is what an unknown code gets.
struct PaneSpec {
  std::string title;
  uint32_t titleColor = 0xFFC0C0C0;
  std::vector<PaneLine> lines;
  double max = 0, min = 0;
  float font = 11;
};

// Turns a value into a pixel row, with min at the pane's bottom and unit as value per pixel. For y
// = 100, h = 80, min = 0 and unit = 0.5, a value of 20 gives 180 - 40 = 140. Values out of range
// land outside the pane and are left to the clip.
struct Mapper {
  double min, unit;
  int y, h;
  int Y(double v) const { return unit <= 1e-12 ? y + h : y + h - int((v - min) / unit); }
};

// Serves both the painter and SubPaneSeries, so the lines that are drawn and those that are
// reported come from one table. Series shown as bars are not listed here; their painters read them
// directly.
PaneSpec SpecOf(const CKLineCharts& c, int bit) {
  const auto& p = Palette();
  const bool light = quorvel::app::IsLightColor(p.chartBackground);
  const auto& sp = c.m_subParams;
  PaneSpec s;
  switch (bit) {
    case kSubMacd:
      s.title = fmt::format("MACD({},{},{})  ", sp.macdShort, sp.macdLong, sp.macdSignal);
      s.titleColor = light ? p.chartLabelText : 0xFFC0C0C0;
      s.lines = {{&c.m_macdSeries[0], p.indicatorLine1, "DIF: {:.2f}  ", 95},
                 {&c.m_macdSeries[1], p.indicatorLine2, "DEA: {:.2f}  ", 167}};
      // Headroom raises the top of the scale so that the highest values stay below the title row.
      // The histogram is drawn through the same mapper and moves with the lines.
      s.max = SubPaneTitleHeadroom(c, kSubMacd, c.m_macdMax, c.m_macdMin), s.min = c.m_macdMin;
      break;
    case kSubKdj:
      s.title = fmt::format("KDJ({},{},{})  ", sp.kdjN, sp.kdjM1, sp.kdjM2);
      s.titleColor = light ? p.chartLabelText : 0xFFC0C0C0;
      s.lines = {{&c.m_kdjSeries[0], light ? 0xFF4C84F8u : 0xFFFFFFFFu, "K:{:.2f}  ", 75},
                 {&c.m_kdjSeries[1], light ? 0xFFA87C2Au : 0xFFFFFF00u, "D:{:.2f}  ", 127},
                 {&c.m_kdjSeries[2], light ? 0xFFA855D7u : 0xFFFF00FFu, "J:{:.2f}", 179}};
      // A flat series would leave a range of zero. Adding 1 keeps the minimum at the pane's bottom
      // and gives the scale some height.
      s.max = c.m_kdjMax > c.m_kdjMin ? c.m_kdjMax : c.m_kdjMin + 1, s.min = c.m_kdjMin;
      break;
    case kSubSkdj:
      s.title = fmt::format("SKDJ({},{},{}) ", sp.skdjN, sp.skdjM1, sp.skdjM2);
      s.lines = {{&c.m_skdjSeries[0], 0xFFFFFFFF, "SK:{:.2f}  ", 78},
                 {&c.m_skdjSeries[1], 0xFFFFFF00, "SD:{:.2f}  ", 130},
                 {&c.m_skdjSeries[2], 0xFFFF00FF, "SJ:{:.2f}", 182}};
      s.max = c.m_skdjMax > c.m_skdjMin ? c.m_skdjMax : c.m_skdjMin + 1, s.min = c.m_skdjMin;
      break;
    case kSubRsi:
      s.title = fmt::format("RSI({})  ", sp.rsiPeriod);
      s.lines = {{&c.m_rsiSeries, p.indicatorLine1, "{:.2f}", 58}};
      s.max = c.m_rsiMax, s.min = c.m_rsiMin;
      break;
    case kSubCci:
      s.title = fmt::format("CCI({})  ", sp.cciPeriod);
      s.lines = {{&c.m_cciSeries, 0xFFFFFFFF, "{:.2f}", 58}};
      s.max = c.m_cciMax, s.min = c.m_cciMin;
      break;
    case kSubWr:
      s.title = fmt::format("WR({})  ", sp.wrPeriod);
      s.lines = {{&c.m_wrSeries, p.indicatorLine1, "{:.2f}", 58}};
      s.max = c.m_wrMax > c.m_wrMin ? c.m_wrMax : c.m_wrMin + 0.01, s.min = c.m_wrMin;
      break;
    case kSubAtr:
      s.title = fmt::format("ATR({})  ", sp.atrPeriod);
      s.lines = {{&c.m_atrAvgSeries, p.indicatorLine1, "{:.2f}", 58},
                 {&c.m_trueRangeSeries, p.indicatorLine2, "  TR     {:.2f}", 110}};
      s.max = c.m_atrMax > c.m_atrMin ? c.m_atrMax : c.m_atrMin + 0.01, s.min = c.m_atrMin;
      break;
    case kSubAdx:
      s.title = fmt::format("ADX({})  ", sp.adxPeriod);
      s.lines = {{&c.m_adxSeries, p.indicatorLine1, "{:.2f}", 58},
                 {&c.m_adxSignalSeries, p.indicatorLine2, "  MA {:.2f}", 110}};
      s.max = c.m_adxMax > c.m_adxMin ? c.m_adxMax : c.m_adxMin + 0.01, s.min = c.m_adxMin;
      break;
    case kSubObv:
      s.title = "OBV  ";
      s.lines = {{&c.m_obvSeries, p.indicatorLine1, "{:.0f}", 40},
                 {&c.m_obvMaSeries, p.indicatorLine2, "  MA{:.0f}", 140}};
      s.max = c.m_obvMax, s.min = c.m_obvMin;
      break;
    case kSubHmm:
      s.title = fmt::format("HMM({},{},{})  ", sp.hmmStates, sp.hmmWindow, sp.hmmIterations);
      s.lines = {{&c.m_hmmProbSeries[0], p.riseText, "BULL:{:.1f}  ", 110},
                 {&c.m_hmmProbSeries[1], 0xFFC0C0C0, "SIDE:{:.1f}  ", 190},
                 {&c.m_hmmProbSeries[2], p.fallText, "BEAR:{:.1f}", 270}};
      s.max = c.m_hmmMax, s.min = c.m_hmmMin;
      break;
    case kSubDelta:
      s.title = "Delta/CVD  ";
      s.font = 12;
      s.lines = {{&c.m_deltaSeries[1], p.indicatorLine1, "CVD {:+.0f}", 150}};
      // The scale comes from entries 2 and 3 of m_deltaRange. The bars of m_deltaSeries[0] are
      // drawn on it too, so line and bars share one zero.
      s.max = c.m_deltaRange[2], s.min = c.m_deltaRange[3];
      break;
    case kSubVol:
      // The value row names the pane ("VOL:…"); the 20-bar average joins the bars.
      s.font = 12;
      // The empty format keeps the average out of the generic value texts, since the VOL row
      // prints it already.
      s.lines = {{&c.m_volumeMa, p.indicatorLine2, "", 0, 1.25f}};
      // PaintVolumeBars makes the same headroom call. The two must agree, or the average line
      // would no longer fit the bars beneath it.
      s.max = SubPaneTitleHeadroom(c, kSubVol, double(c.m_volumeMax), 0), s.min = 0;
      break;
    case kSubTcnt:
      s.max = SubPaneTitleHeadroom(c, kSubTcnt, double(c.m_tradeCountMax), 0), s.min = 0;
      break;
    default:
      break;
  }
  return s;
}

// Rising bars are outlined, falling ones filled, flat ones outlined in their own colour.
int BarDirection(const KLineBar& bar) {
  // Differences within 1e-6 count as flat, so rounding noise in equal prices does not colour a
  // bar.
  const double d = bar.close - bar.open;
  return d > 1e-6 ? 1 : d < -1e-6 ? -1 : 0;
}

uint32_t DirectionColor(int direction) {
  const auto& p = Palette();
  return direction > 0 ? p.barRise : direction < 0 ? p.barFall : p.barFlat;
}

float VolumeBarWidth(const CKLineCharts& c) {
  // Takes a pixel off the body to leave a gap between bars, but does not go below 1: a body of 5
  // gives 4, and one of 1.5 gives 1.
  return std::max(1.0f, c.m_bodyWidth > 1 ? c.m_bodyWidth - 1 : c.m_bodyWidth);
}

// Trade counts are used only when there is exactly one per bar. PaintTradeCountBars relies on this
// to index m_bars with the same i; on a mismatch both the bars and the value text are left out.
bool TradeCountsFit(const CKLineCharts& c) {
  return !c.m_bars.empty() && c.m_tradeCounts.size() == c.m_bars.size();
}

template <typename Drawn>
int DrawnValues(const std::vector<double>& series, int from, int to, Drawn drawn) {
  // Counts the indexes in the range that drawn accepts. Both ends are clamped to the series, so a
  // negative from or a to past the end does no harm.
  int n = 0;
  for (int i = std::max(from, 0); i <= to && i < int(series.size()); ++i) n += drawn(i) ? 1 : 0;
  return n;
}

int SlotX(const CKLineCharts& c, const ChartRect& r, int i) {
  // The left edge of a bar's slot, cut to a whole pixel: with a slot of 7.5, first bar 100 and r.x
  // = 10, bar 103 starts at int(32.5) = 32.
  return int(c.m_slotWidth * (i - c.m_firstVisible) + r.x);
}

void PaintVolumeBars(const CKLineCharts& c, Canvas& canvas, const ChartRect& r, int from, int to) {
  const double max = SubPaneTitleHeadroom(c, kSubVol, double(c.m_volumeMax), 0);
  // Volume per pixel. When there is no volume yet, 1 stands in and avoids a division by zero.
  const double unit = max > 1e-12 ? max / r.h : 1;
  const float w = VolumeBarWidth(c);
  // Volumes and bars are read side by side, so the loop ends with the shorter of the two.
  const int end = std::min({to, int(c.m_volumes.size()) - 1, int(c.m_bars.size()) - 1});
  for (int i = std::max(from, 0); i <= end; ++i) {
    // e is the distance from the pane's top to the top of the bar. With a max of 1000 over 100 px,
    // a volume of 250 gives 100 - 25 = 75.
    const int e = unit <= 1e-12 ? r.h : r.h - int(double(c.m_volumes[size_t(i)]) / unit);
    const float x = float(SlotX(c, r, i)), top = float(r.y + e);
    // The height is at least 1 px, so a bar with little or no volume still leaves a mark at the
    // bottom.
    const RectF box{x, top, x + w, top + float(std::max(1, r.h - e))};
    const int direction = BarDirection(c.m_bars[size_t(i)]);
    if (direction < 0) {
      canvas.DrawRect(box, Paint::Fill(DirectionColor(direction), false));
    } else {
      canvas.DrawRect(box, Paint::Stroke(DirectionColor(direction), 1, false));
    }
  }
}

void PaintTradeCountBars(const CKLineCharts& c, Canvas& canvas, const ChartRect& r, int from, int to) {
  if (!TradeCountsFit(c)) return;
  const double max = SubPaneTitleHeadroom(c, kSubTcnt, double(c.m_tradeCountMax), 0);
  const double unit = max > 1e-6 ? max / r.h : 1;
  const float w = float(std::max(1, int(c.m_bodyWidth)));
  const int end = std::min(to, int(c.m_tradeCounts.size()) - 1);
  for (int i = std::max(from, 0); i <= end; ++i) {
    const int hb = unit <= 1e-12 ? 0 : int(double(c.m_tradeCounts[size_t(i)]) / unit);
    const float x = float(SlotX(c, r, i)), top = float(r.y + r.h - hb);
    const int direction = BarDirection(c.m_bars[size_t(i)]);
    const uint32_t color = DirectionColor(direction);
    // A count too small for one pixel is drawn as a short line at the pane's bottom instead of a
    // rectangle without height.
    if (hb <= 0) {
      DrawChartLine(canvas, x, top, x + w, top, Paint::Stroke(color, 1.5f, false));
    } else if (direction < 0) {
      canvas.DrawRect({x, top, x + w, top + float(hb)}, Paint::Fill(color, false));
    } else {
      canvas.DrawRect({x, top, x + w, top + float(hb)}, Paint::Stroke(color, 1.5f, false));
    }
  }
}

// The title and values of the last visible bar along the pane's top; returns
// how far right they reach.
float PaintSubPaneTexts(CKLineCharts& c, Canvas& canvas, int bit, const PaneSpec& spec, const ChartRect& r) {
  const auto& p = Palette();
  const float base = float(r.y + 14), x0 = float(r.x + 5);
  // The texts keep their places while the pane is wide enough; in a narrow
  // pane each follows the one before it, and those that would pass the
  // pane's edge are left out rather than cut.
  struct Item {
    std::string s;
    float x;
    uint32_t color;
  };
  std::vector<Item> items;
  // Texts are collected first and drawn later, because their final places depend on the widths of
  // those to their left.
  auto text = [&](const std::string& s, float x, uint32_t color) { items.push_back({s, x, color}); };
  if (!spec.title.empty()) text(spec.title, x0, spec.titleColor);
  const int L = c.m_lastVisible;
  // Light grey reads on the dark skins only.
  const uint32_t value_colour = c.IsLightMode() ? p.chartLabelText : 0xFFC0C0C0;
  if (bit == kSubVol && L >= 0 && L < int(c.m_volumes.size())) {
    const double volume = double(c.m_volumes[L]);
    std::string row = fmt::format("VOL:{:.0f}", volume);
    // Index 19 is the first with 20 bars behind it, hence L > 18. The average must be positive
    // because the ratio divides by it: a volume of 300 over an average of 200 shows 1.50.
    if (L > 18 && L < int(c.m_volumeMa.size()) && c.m_volumeMa[L] > 0)
      row += app::TrFormat(" MA20:{:.0f} {:.2f}倍", c.m_volumeMa[L], volume / c.m_volumeMa[L]);
    text(row, x0, value_colour);
  }
  if (bit == kSubTcnt && TradeCountsFit(c) && L >= 0 && L < int(c.m_tradeCounts.size())) {
    text(fmt::format("{}  {}", app::Tr("笔数"), c.m_tradeCounts[L]), x0, value_colour);
  }
  if (bit == kSubMacd && L >= 0 && L < int(c.m_macdSeries[2].size())) {
    // A non-finite value counts as 0 for the choice of colour; the text below still prints the
    // value as it is.
    const double h = std::isfinite(c.m_macdSeries[2][L]) ? c.m_macdSeries[2][L] : 0;
    const bool light = c.IsLightMode();
    text(fmt::format("MACD: {:.2f}", c.m_macdSeries[2][L]), x0 + 239,
         light ? (h >= 0 ? p.barRise : p.barFall) : 0xFFFF00FF);
  }
  if (bit == kSubRsi && c.m_showRsiDivergence) text("  " + app::Tr("背离:开"), x0 + 104, 0xFF969696);
  for (const auto& line : spec.lines) {
    // Skips lines without a value format, and those whose series does not reach the last visible
    // bar.
    if (L < 0 || L >= int(line.series->size()) || line.format[0] == '\0') continue;
    text(fmt::format(fmt::runtime(line.format), (*line.series)[L]), x0 + line.offset, line.color);
  }
  // Items were added by kind, not by place: the MACD value at 239 comes before DIF at 95. The
  // placing loop needs them from left to right, and the stable sort keeps the order of items that
  // share a position.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.x < b.x; });
  const float limit = float(r.x + r.w) - 2;
  float right = x0;
  for (const Item& item : items) {
    // An item moves right only if the one before it comes too close. If the title ends at x0 +
    // 110, a value meant for x0 + 95 is drawn at x0 + 116.
    const float at = right > x0 ? std::max(item.x, right + 6) : item.x;
    // Stops at the first item that does not fit instead of trying shorter ones after it, so the
    // row has no holes.
    if (at + c.Measurer().Advance(GetChartTypeface(spec.font), item.s) > limit) break;
    right = std::max(right,
                     at + c.DrawChartText(canvas, item.s, at, base, spec.font, ReadableOnChart(item.color)));
  }
  return right;
}

}  // namespace

// Raises max so that the old maximum ends below the title band. With h = 100 and a band of 20, a
// range of 0 to 80 becomes 0 to 100 and the tallest bar is 80 px high. Other panes, and codes not
// on display, get max back unchanged.
double SubPaneTitleHeadroom(const CKLineCharts& c, int code, double max, double min) {
  if (code != kSubVol && code != kSubTcnt && code != kSubMacd) return max;
  for (size_t i = 0; i < c.m_subPaneList.size() && i < c.m_subPaneRects.size(); ++i) {
    // The pane list and the rectangle list run in parallel, and the first pane with this code
    // decides the height.
    if (c.m_subPaneList[i] != code) continue;
    // A short pane gives its title up to half of its height.
    const int h = c.m_subPaneRects[i].h;
    // Half the height is the ceiling, so h - band cannot reach zero in the division below. A pane
    // of 0 or 1 px gets a band of 0 and returns early.
    const int band = std::min(kSubPaneTitleBand, h / 2);
    if (band <= 0 || max <= min) return max;
    return min + (max - min) * h / (h - band);
  }
  return max;
}

// The pointers lead into the chart's own vectors and hold only as long as those are not replaced.
// An unknown code gives an empty list.
std::vector<const std::vector<double>*> SubPaneSeries(const CKLineCharts& c, int code) {
  std::vector<const std::vector<double>*> out;
  for (const auto& line : SpecOf(c, code).lines) out.push_back(line.series);
  // The histogram and the delta bars are missing from SpecOf because they are not lines, so they
  // are added here.
  if (code == kSubMacd) out.push_back(&c.m_macdSeries[2]);
  if (code == kSubDelta) out.push_back(&c.m_deltaSeries[0]);
  return out;
}

void CKLineCharts::PaintSubPane(Canvas& canvas, int pane) {
  if (pane < 0 || pane >= int(m_subPaneRects.size()) || pane >= int(m_subPaneList.size())) return;
  const auto& r = m_subPaneRects[pane];
  // Where the pane's title and values end; a pane that draws none ends at its left.
  if (m_paintPass.subPaneTextRight.size() < m_subPaneRects.size())
    m_paintPass.subPaneTextRight.resize(m_subPaneRects.size());
  // Reset before the early returns below, so a pane that is skipped in this pass does not keep the
  // extent of an earlier one.
  m_paintPass.subPaneTextRight[size_t(pane)] = float(r.x);
  if (r.h <= 0) return;
  const int bit = m_subPaneList[pane];
  if (bit == kSubFormula || bit == kSubNone) return;
  const PaneSpec spec = SpecOf(*this, bit);
  const double range = spec.max - spec.min;
  // A flat range gets a unit of 1, so its values still map to a defined row instead of dividing by
  // zero.
  const Mapper map{spec.min, range <= 1e-12 ? 1.0 : range / r.h, r.y, r.h};
  auto slot_x = [&](int i) { return int(m_slotWidth * (i - m_firstVisible) + r.x); };
  const auto& p = Palette();
  // A pane draws within its rectangle (and a soft edge around it), never over its neighbours.
  zov::canvas::CanvasSaver saver(canvas);
  const ChartRect reach = SubPaneReach(pane);
  auto clip_to_pane = [&] {
    canvas.Save();
    canvas.ClipRect(ToRectF(reach));
  };
  // Saved separately from the saver above, because the divergence step has to lift this clip and
  // set it again.
  clip_to_pane();
  const auto [from, to] = PaintBars();

  // Bars of the volume-like panes and the MACD histogram.
  auto bars = [&](auto value_at, auto color_at, float width) {
    // value_at returns false once the series has ended, and that ends the loop. Bars run from the
    // value to the row of zero, so negative values hang below it.
    for (int i = from; i <= to; ++i) {
      double v = 0;
      if (!value_at(i, &v)) break;
      const float x = float(slot_x(i));
      DrawChartLine(canvas, x, float(map.Y(v)), x, float(map.Y(0)),
                    Paint::Stroke(color_at(i, v), width, false));
    }
  };
  if (bit == kSubVol) {
    PaintVolumeBars(*this, canvas, r, from, to);
  } else if (bit == kSubTcnt) {
    PaintTradeCountBars(*this, canvas, r, from, to);
  } else if (bit == kSubMacd && m_bars.size() > 34) {
    bars(
        [&](int i, double* v) {
          // Past the end of the series the bars stop; a non-finite value becomes 0 and draws a bar
          // of no length, which keeps the later bars coming.
          if (i >= int(m_macdSeries[2].size())) return false;
          *v = std::isfinite(m_macdSeries[2][i]) ? m_macdSeries[2][i] : 0;
          return true;
        },
        [&](int, double v) { return v > 0 ? p.barRise : p.barFall; }, 1.5f);
  } else if (bit == kSubDelta) {
    bars(
        [&](int i, double* v) {
          return i < int(m_deltaSeries[0].size()) ? (*v = m_deltaSeries[0][i], true) : false;
        },
        [&](int, double v) { return v > 0 ? p.barRise : p.barFall; }, std::max(1.0f, m_bodyWidth - 1));
  }
  // With 34 bars or fewer the MACD pane stays empty: no histogram, lines or texts.
  if (bit == kSubMacd && m_bars.size() <= 34) return;
  if (bit == kSubAdx) {
    // ADX has its own colours per segment and its own row of texts, so it leaves before the
    // generic lines and PaintSubPaneTexts.
    PaintAdxPane(canvas, r, map.min, map.unit, spec.max);
    return;
  }

  for (const auto& line : spec.lines) {
    std::vector<PointF> points;
    const int last = std::min<int>(m_lastVisible, int(line.series->size()) - 1);
    auto drawn = [&](int i) { return SubLineDraws(bit, (*line.series)[i]); };
    // Restricts the line to the bars this pass needs. drawn is passed along so that the span can
    // take skipped values into account.
    const auto [lo, hi] = LineSpan(*this, last, drawn);
    for (int i = lo; i <= hi; ++i) {
      // A skipped value adds no point, so the polyline joins the values on both sides of it with a
      // straight line.
      if (!drawn(i)) continue;
      const double v = (*line.series)[i];
      points.push_back({float(slot_x(i)), float(map.Y(std::isfinite(v) ? v : 50))});  // KDJ's gaps at 50
    }
    DrawChartPolyline(canvas, points, line.color, line.width, false);
    // A volume average with one value in view is a dot at its bar's middle.
    if (bit == kSubVol && points.size() == 1 && DrawnValues(*line.series, m_firstVisible, last, drawn) == 1) {
      // The count in the condition covers the whole visible range. Testing points alone would also
      // put a dot on a longer average whenever a partial pass happened to hold one of its points.
      DrawChartDot(canvas, points[0].x + VolumeBarWidth(*this) / 2, points[0].y, 2, line.color);
    }
  }
  if (bit == kSubRsi || bit == kSubCci) {
    // RSI is marked at 70 and 30, CCI at 100 and -100. Levels outside the current scale map
    // outside the pane, where the clip hides them.
    const double levels[2] = {bit == kSubRsi ? 70.0 : 100.0, bit == kSubRsi ? 30.0 : -100.0};
    const uint32_t colors[2] = {bit == kSubRsi ? p.indicatorLine3 : 0xFF808080u,
                                bit == kSubRsi ? p.indicatorLine4 : 0xFF808080u};
    for (int n = 0; n < 2; ++n) {
      const float y = float(map.Y(levels[n]));
      DrawChartPolyline(canvas, {{float(r.x), y}, {float(slot_x(m_lastVisible)), y}}, colors[n], 1, true);
    }
  }

  if (bit == kSubRsi && m_showRsiDivergence && !m_rsiDivergences.empty() && !m_rsiSeries.empty()) {
    // Divergences mark the price pane too.
    canvas.Restore();
    // Runs with the pane's clip lifted, since the lines in the price pane would be cut away
    // otherwise. The clip is set again right after, for the texts that follow.
    PaintRsiDivergences(canvas, r, map.min, map.unit);
    clip_to_pane();
  }

  // Texts are drawn last so that they lie over bars and lines. Their right end is stored for
  // whoever needs the free part of the title row.
  m_paintPass.subPaneTextRight[size_t(pane)] = PaintSubPaneTexts(*this, canvas, bit, spec, r);
}

ChartRect CKLineCharts::SubPaneReach(int pane) const {
  const ChartRect& r = m_subPaneRects[size_t(pane)];
  // Two pixels more on all four sides, which leaves room for strokes and soft edges that run along
  // the border.
  return ChartRect{r.x - 2, r.y - 2, r.w + 4, r.h + 4};
}

void CKLineCharts::PaintRsiDivergences(Canvas& canvas, const ChartRect& r, double min, double unit) {
  const auto& p = Palette();
  // min and unit come from PaintSubPane, so the marks fall exactly on the RSI line drawn there.
  const Mapper map{min, unit, r.y, r.h};
  const double main_unit = (m_priceMax - m_priceMin) / std::max(1, m_mainPaneH);
  for (const auto& d : m_rsiDivergences) {
    // Both ends must be in view; a divergence cut by the window's edge is left out whole. The
    // checks also keep the lookups in m_rsiSeries within range.
    if (d.fromBar < 0 || d.fromBar < m_firstVisible || d.toBar > m_lastVisible ||
        d.toBar >= int(m_rsiSeries.size()))
      continue;
    const uint32_t color = d.bearish ? p.fallText : p.riseText;
    const float x1 = float(int(m_slotWidth * (d.fromBar - m_firstVisible) + r.x));
    const float x2 = float(int(m_slotWidth * (d.toBar - m_firstVisible) + r.x));
    const float y1 = float(map.Y(m_rsiSeries[d.fromBar])), y2 = float(map.Y(m_rsiSeries[d.toBar]));
    DrawChartLine(canvas, x1, y1, x2, y2, Paint::Stroke(color, 1.6f));
    DrawChartDot(canvas, x1, y1, 2.5f, color);
    DrawChartDot(canvas, x2, y2, 2.5f, color);
    DrawChartText(canvas, app::Tr(d.bearish ? "顶背离" : "底背离"), x2 + 3, d.bearish ? y2 - 4 : y2 + 12, 11,
                  color);
    // The line in the price pane needs a price range and a bar for toBar. Without them the mark in
    // the RSI pane still stands alone.
    if (main_unit > 1e-12 && d.toBar < int(m_bars.size())) {
      auto main_y = [&](double price) {
        return float(int(m_mainPaneY + m_mainPaneH - (price - m_priceMin) / main_unit));
      };
      // A bearish divergence joins the highs of its two bars and a bullish one the lows, so the
      // line touches the wicks it compares.
      const double a = d.bearish ? m_bars[d.fromBar].high : m_bars[d.fromBar].low;
      const double b = d.bearish ? m_bars[d.toBar].high : m_bars[d.toBar].low;
      Paint dashed = Paint::Stroke(color, 1.2f);
      dashed.SetDash({2, 3});
      DrawChartLine(canvas, float(int(m_slotWidth * (d.fromBar - m_firstVisible) + m_mainPaneX)), main_y(a),
                    float(int(m_slotWidth * (d.toBar - m_firstVisible) + m_mainPaneX)), main_y(b), dashed);
    }
  }
  // Sets chart state from within a painter: the slot width cut to whole pixels. It happens on each
  // call, even when no divergence passed the tests above.
  m_barStepPx = static_cast<int>(m_slotWidth);
}

void CKLineCharts::PaintAdxPane(Canvas& canvas, const ChartRect& r, double min, double unit, double max) {
  if (m_bars.empty() || m_adxSeries.empty()) return;
  const auto& p = Palette();
  const Mapper map{min, unit, r.y, r.h};
  std::vector<PointF> adx, ema;
  std::vector<double> values;
  const int bottom = r.y + r.h;
  // Drawing starts at bar 27 at the earliest, so earlier entries of the series are not shown even
  // when they are in view.
  for (int i = std::max(m_firstVisible, 27); i <= m_lastVisible && i < int(m_adxSeries.size()); ++i) {
    const float x = float(int(m_slotWidth * (i - m_firstVisible) + r.x));
    adx.push_back({x, float(map.Y(m_adxSeries[i]))});
    values.push_back(m_adxSeries[i]);
    if (i < int(m_adxSignalSeries.size())) ema.push_back({x, float(map.Y(m_adxSignalSeries[i]))});
  }
  if (adx.size() >= 2) {
    for (double level : {25.0, 50.0}) {
      // Strict comparisons leave out a guide that would fall on the pane's top or bottom edge.
      if (!(min < level && level < max)) continue;
      const float y = float(map.Y(level));
      DrawChartPolyline(canvas, {{adx.front().x, y}, {adx.back().x, y}}, 0xFF6E6E6E, 1, true);
      DrawChartText(canvas, fmt::format("{:.0f}", level), adx.back().x - 18, y - 2, 10, 0xFF6E6E6E);
    }
  }
  // Areas are filled in a pass of their own, before the lines. In a single loop the next area
  // would tint the end of the line just drawn.
  for (size_t k = 1; k < adx.size(); ++k) {
    // values runs parallel to adx, so neighbours can be compared by value and not by rounded pixel
    // rows. An unchanged value counts as rising.
    const uint32_t color = values[k] >= values[k - 1] ? p.barRise : p.barFall;
    const PointF area[4] = {adx[k - 1], adx[k], {adx[k].x, float(bottom)}, {adx[k - 1].x, float(bottom)}};
    canvas.DrawPolygon(area, Paint::Fill((color & 0x00FFFFFF) | 0x2C000000));
  }
  for (size_t k = 1; k < adx.size(); ++k) {
    DrawChartPolyline(canvas, {adx[k - 1], adx[k]}, values[k] >= values[k - 1] ? p.barRise : p.barFall, 1.5f,
                      false);
  }
  DrawChartPolyline(canvas, ema, p.indicatorLine2, 1, false);
  const int L = m_lastVisible;
  if (L <= 26 || L >= int(m_adxSeries.size())) return;
  // The previous value is used from bar 28 on, because bar 26 is not drawn. At bar 27 F equals E,
  // and the trend is shown as strengthening.
  const double E = m_adxSeries[L], F = L >= 28 ? m_adxSeries[L - 1] : E;
  const uint32_t c = E >= F ? p.barRise : p.barFall;
  const float x0 = float(r.x + 5), base = float(r.y + 14);
  DrawChartText(canvas, fmt::format("ADX({})  ", m_subParams.adxPeriod), x0, base, 11, 0xFFC0C0C0);
  DrawChartText(canvas, fmt::format("{:.2f}", E), x0 + 58, base, 11, c);
  // Tested from the highest threshold down, so the first match wins: an ADX of 32 fails 50, passes
  // 25 and reads "强趋势".
  const char* strength = E >= 50 ? "极强趋势" : E >= 25 ? "强趋势" : E >= 20 ? "趋势形成" : "弱/无趋势";
  DrawChartText(canvas, fmt::format("  {}  {}", app::Tr(E >= F ? "增强↑" : "减弱↓"), app::Tr(strength)),
                x0 + 92, base, 11, c);
  DrawChartText(canvas, "EMA(ADX,9)  ", x0 + 222, base, 11, 0xFFC0C0C0);
  if (L < int(m_adxSignalSeries.size())) {
    DrawChartText(canvas, fmt::format("{:.2f}", m_adxSignalSeries[L]), x0 + 304, base, 11, p.indicatorLine2);
  }
}

}  // namespace quorvel::chart
