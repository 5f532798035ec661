// One frame of the chart: layout, then every painter in a fixed order under a
// clip to the control. The window's surface is already off-screen, so the
// frame never shows half-drawn.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "chart_label_layout.h"
#include "chart_paint_support.h"
#include "chart_raster.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/text_measurer.h"
#include "zov/text_encoding.h"
#include "zov/time_text.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::CanvasSaver;
using zov::canvas::Paint;
using zov::canvas::PointF;
using zov::canvas::RectF;

// Measuring and drawing in these functions both take their font from here, so a measured width
// matches the glyphs that are drawn. Change the face here and both move together.
zov::canvas::FontSpec GetChartTypeface(float size, bool bold) {
  zov::canvas::FontSpec font("微软雅黑", size, bold);
  return font;
}

std::string Narrow(const std::wstring& text) {
  return zov::WideToUtf8(text);
}

// The pattern is known only at run time, so fmt checks it during the call and throws if it is
// malformed or does not suit a double. The fallback then shows two decimals: 12.5 under a broken
// pattern reads "12.50".
std::string FormatPrice(const std::wstring& pattern, double value) {
  try {
    return Narrow(fmt::format(fmt::runtime(pattern), value));
  } catch (const fmt::format_error&) {
    return fmt::format("{:.2f}", value);
  }
}

namespace {
// The rasteriser's cost grows faster than the length of one path, so a long
// solid line is stroked in short runs that share their end points.
constexpr size_t kStrokeRun = 24;

// A dashed line stays in one call because its pattern has to run on across the joins. A solid one
// of 60 points is stroked as indices 0 to 24, 24 to 48 and 48 to 59.
void StrokeInRuns(Canvas& canvas, const std::vector<PointF>& points, const Paint& paint) {
  if (!paint.dash.empty() || points.size() <= kStrokeRun) {
    canvas.DrawPolyline(points, paint);
    return;
  }
  // The test on start + 1 ends the loop when only the shared last point is left. With 49 points
  // the second run ends at index 48, and no run of a single point follows.
  for (size_t start = 0; start + 1 < points.size(); start += kStrokeRun) {
    // The extra point is the first one of the next run; without it a gap would open after every 24
    // segments.
    const size_t end = std::min(points.size(), start + kStrokeRun + 1);
    canvas.DrawPolyline(std::span<const PointF>(points.data() + start, end - start), paint);
  }
}
}  // namespace

void DrawChartPolylineDash(Canvas& canvas, const std::vector<PointF>& points, uint32_t color, float width,
                           std::vector<float> dash) {
  if (points.size() < 2) return;
  // Widths up to and including 5 go to the raster, wider ones to the general stroker.
  // DrawChartLine uses the same bound, so change both together.
  if (width <= 5.0f) {
    ChartRaster raster(canvas);
    raster.Polyline(points, color, width, dash);
    return;
  }
  Paint paint = Paint::Stroke(color, width, true);
  // A pattern needs an on and an off length; on this path a single entry leaves the line solid.
  if (dash.size() > 1) paint.SetDash(std::move(dash));
  StrokeInRuns(canvas, points, paint);
}

void DrawChartPolyline(Canvas& canvas, const std::vector<PointF>& points, uint32_t color, float width,
                       bool dashed) {
  DrawChartPolylineDash(canvas, points, color, width,
                        dashed ? std::vector<float>{2, 3} : std::vector<float>{});
}

void DrawChartLine(Canvas& canvas, float x0, float y0, float x1, float y1, const Paint& paint) {
  // The general stroker costs tens of microseconds per slanted line; the
  // raster a few. Round caps and wide lines keep the stroker's shape.
  if (paint.anti_alias && paint.style != zov::canvas::PaintStyle::kFill && paint.stroke_width > 0 &&
      paint.stroke_width <= 5.0f && paint.cap != zov::canvas::StrokeCap::kRound) {
    const PointF points[2] = {{x0, y0}, {x1, y1}};
    ChartRaster raster(canvas);
    // A dash list with fewer than two entries is passed on as empty, so the line comes out solid.
    raster.Polyline(points, paint.color, paint.stroke_width,
                    paint.dash.size() >= 2 ? std::span<const float>(paint.dash) : std::span<const float>());
    return;
  }
  canvas.DrawLine(x0, y0, x1, y1, paint);
}

void DrawChartDot(Canvas& canvas, float cx, float cy, float radius, uint32_t color) {
  ChartRaster raster(canvas);
  raster.FillDisc(cx, cy, radius, color);
}

// The border is inset by half its 1 px width, so it lies inside the box and on whole pixels: at x
// = 10 the stroke is centred on 10.5 and covers 10 to 11. Its radius shrinks by the same half,
// from 3 to 2.5, to follow the fill's corner.
void DrawBadgeBox(Canvas& canvas, float x, float y, float w, float h, uint32_t fill, uint32_t border) {
  canvas.DrawRoundRect(RectF{x, y, x + w, y + h}, 3, Paint::Fill(fill));
  canvas.DrawRoundRect(RectF{x + 0.5f, y + 0.5f, x + w - 0.5f, y + h - 0.5f}, 2.5f, Paint::Stroke(border, 1));
}

const quorvel::app::ThemePalette& Palette() {
  return quorvel::app::CurrentThemePalette();
}

// Lightness is derived from the background colour on each call, so no separate flag has to be kept
// in step with the palette.
bool CKLineCharts::IsLightMode() const {
  return quorvel::app::IsLightColor(Palette().chartBackground);
}

// A measurer set on the chart itself wins, then the manager's, then the shared one, so text can be
// measured even while the control has no manager.
zov::canvas::ITextMeasurer& CKLineCharts::Measurer() const {
  if (m_measurer != nullptr) return *m_measurer;
  if (GetManager() != nullptr) return GetManager()->Measurer();
  return zov::canvas::TextMeasurer();
}

// The y given is the text's baseline. The return value is the advance width, from which a caller
// can place what follows; empty text draws nothing, records nothing and returns 0. When m_textRuns
// is set, each run is also noted there with its position and colour.
float CKLineCharts::DrawChartText(Canvas& canvas, const std::string& text, float x, float y, float size,
                                  uint32_t color, bool bold) {
  if (text.empty()) return 0;
  if (m_textRuns != nullptr) m_textRuns->push_back(ChartTextRun{text, x, y, size, color});
  canvas.DrawText(text, x, y, GetChartTypeface(size, bold), color);
  return Measurer().Advance(GetChartTypeface(size, bold), text);
}

void CKLineCharts::DoPaint(Canvas& canvas, const zov::uikit::RECT& paint_rect) {
  // The chart clears its whole rectangle below, so the control's own
  // background, images, text and border would never show: only its paint
  // rectangle is kept.
  zov::uikit::IntersectRect(&rc_paint_, paint_rect, GetPos());
  const auto& rc = GetPos();
  // Layout runs ahead of the size check, so it is also called for a control with no area. The
  // painters below depend on the pane rectangles being up to date.
  LayoutForPaint(rc);
  if (rc.right - rc.left <= 0 || rc.bottom - rc.top <= 0) return;
  CanvasSaver saver(canvas);
  canvas.ClipRect(RectF{static_cast<float>(rc.left), static_cast<float>(rc.top), static_cast<float>(rc.right),
                        static_cast<float>(rc.bottom)});
  // A true result skips the clear, the static layer and the main pane, so PaintBodyLayer may
  // return true only once it has put all three on the canvas.
  if (!PaintBodyLayer(canvas, rc)) {
    canvas.Clear(Palette().chartBackground);
    // The static layer is painted directly when caching is off, and also when the cached route
    // returns false.
    if (!m_cacheStaticLayer || !PaintCachedStaticLayer(canvas, rc)) PaintStaticLayer(canvas);
    PaintMainPane(canvas);
  }
  PaintOverMainPane(canvas);
  // The frame comes last so that no painter covers it. The inset is half the stroke width, 0.5 for
  // 1 px and 1 for 2 px, which keeps the whole stroke inside the clip.
  if (m_highlighted) {
    const bool light = IsLightMode();
    const float inset = light ? 0.5f : 1.0f;
    const uint32_t color = light ? Palette().dialogBorder : Palette().chartFocusBorder;
    canvas.DrawRect(RectF{rc.left + inset, rc.top + inset, rc.right - inset, rc.bottom - inset},
                    Paint::Stroke(color, light ? 1.0f : 2.0f));
  }
}

// Everything above the static layer (PaintStaticLayer), in its fixed order.
void CKLineCharts::PaintPanes(Canvas& canvas) {
  PaintMainPane(canvas);
  PaintOverMainPane(canvas);
}

void CKLineCharts::PaintMainPane(Canvas& canvas) {
  if (m_bars.empty()) return;
  // Starting again at zero keeps a count left by an earlier pass from carrying over into this one.
  m_paintPass.dashOrdinal = 0;
  CanvasSaver clip(canvas);
  canvas.ClipRect(RectF{static_cast<float>(m_mainPaneX), static_cast<float>(m_mainPaneY),
                        static_cast<float>(m_mainPaneX + m_mainPaneW),
                        static_cast<float>(m_mainPaneY + m_mainPaneH)});
  // Line mode replaces the candles and every overlay below, whatever bits m_mainOverlays holds.
  if (m_lineMode) {
    PaintCloseLine(canvas);
    return;
  }
  // The band is painted ahead of the candles so that it lies behind them; its lines follow further
  // down, over the candles and averages.
  if (m_mainOverlays & kOverlayBoll) PaintBollBand(canvas);
  // The low bit of m_kLineType changes only how the candles are coloured, not their shape.
  PaintCandles(canvas, (m_kLineType & 1) != 0);
  PaintExRightsMarks(canvas);
  if (m_mainOverlays & kOverlayEma) PaintMaFamily(canvas, kOverlayEma);
  if (m_mainOverlays & kOverlayMa) PaintMaFamily(canvas, kOverlayMa);
  if (m_mainOverlays & kOverlayMa2) PaintMaFamily(canvas, kOverlayMa2);
  if (m_mainOverlays & kOverlayGmma) PaintGmmaLines(canvas);
  if (m_mainOverlays & kOverlayBoll) PaintBollLines(canvas);
  if (m_mainOverlays & kOverlayChan) PaintChanAnalysis(canvas);
  if (m_mainOverlays & kOverlayWave) PaintWaveSwings(canvas);
  if ((m_mainOverlays & kOverlayTrendChannel) && !m_bars.empty() &&
      (m_upTrendChannel.found || m_downTrendChannel.found) && m_priceMax > m_priceMin) {
    DrawTrendChannel(canvas, m_downTrendChannel);
    DrawTrendChannel(canvas, m_upTrendChannel);
  }
  if (m_mainOverlays & kOverlayOscBox) PaintOscBox(canvas);
  if (m_mainOverlays & kOverlayRule123) PaintRule123And2B(canvas);
  if (m_mainOverlays & kOverlaySar) PaintSarDots(canvas);
  if (m_mainOverlays & kOverlayTurtle) PaintTurtleChannels(canvas);
  // The same bit of m_panFlags also turns off PaintMaiPane in PaintOverMainPane, so the two tests
  // must stay alike.
  if (!(m_panFlags & 0x40)) PaintMaiMainOverlay(canvas);
}

void CKLineCharts::PaintOverMainPane(Canvas& canvas) {
  // With no bars there is no price or time scale to paint against, so only the buttons appear.
  if (m_bars.empty()) {
    if (m_showPeriodButton) PaintPeriodButton(canvas);
    if (m_showAdjustButton) PaintAdjustButton(canvas);
    return;
  }
  PaintLegends(canvas);
  PaintLastPrice(canvas);
  if (m_crossFlags & 0x40) {
    PaintCrossHair(canvas);
    PaintInfoBox(canvas);
  }
  PaintHighLowMarks(canvas);
  PaintPositionLines(canvas);
  PaintOrderMarkers(canvas);
  // -1 means that no marker is hovered. The upper bound guards against an index kept from a time
  // when the marker list was longer.
  if (m_hoverMarker != -1 && m_hoverMarker < int(m_orderMarkers.size())) PaintOrderMarkerBox(canvas);
  PaintExRightsBox(canvas);
  PaintTradeRecords(canvas);
  // Panes and rectangles are matched by index, and the loop stops at the end of the shorter list.
  for (size_t i = 0; i < m_subPaneList.size() && i < m_subPaneRects.size(); ++i) {
    // PaintKeptSubPane returns false when it has not supplied the pane, which is then painted in
    // full.
    if (!PaintKeptSubPane(canvas, static_cast<int>(i))) PaintSubPane(canvas, static_cast<int>(i));
  }
  if (!(m_panFlags & 0x40)) PaintMaiPane(canvas);
  PaintSeparators(canvas);
  if (m_showPeriodButton) PaintPeriodButton(canvas);
  if (m_showAdjustButton) PaintAdjustButton(canvas);
  if (m_rangeSelecting) PaintRangeSelection(canvas);
  if (m_rangeShown) {
    PaintRangeSelection(canvas);
    PaintRangeStatistics(canvas);
  }
}

void CKLineCharts::PaintPaneFrames(Canvas& canvas) {
  const bool light = IsLightMode();
  const Paint border = Paint::Stroke(light ? 0xFFE4D8C8 : 0xFF232323, 1, false);
  Paint grid = Paint::Stroke(light ? 0xFFBAA892 : 0xFF4C4C4C, 1, false);
  grid.SetDash({1, 3});
  // Row height is an integer division, so grid lines fall on whole pixels and the last row takes
  // the remainder. A height of 200 in 6 rows gives lines every 33 px and a last row of 35. The
  // inset shifts both ends of a grid line to the right; it does not shorten the line.
  auto frame = [&](int x, int y, int w, int h, int rows, int inset) {
    canvas.DrawRect(RectF{float(x), float(y), float(x + w), float(y + h)}, border);
    for (int k = 1; k < rows; ++k) {
      const float gy = float(y + k * (h / rows));
      canvas.DrawLine(float(x + inset), gy, float(x + w + inset), gy, grid);
    }
  };
  frame(m_mainPaneX, m_mainPaneY, m_mainPaneW, m_mainPaneH, 6, 0);
  for (const auto& r : m_subPaneRects) frame(r.x, r.y, r.w, r.h, 5, 1);
}

std::string CKLineCharts_TitleText(const CKLineCharts& c) {
  // The period button already carries the period label, so the title leaves it out.
  if (c.m_showPeriodButton) return Narrow(c.m_symbolName);
  return Narrow(c.m_symbolName) + "(" + c.GetPeriodLabel() + ")";
}

// The title must end 4 px before the adjust button or, without that button, before the control's
// right edge.
float CKLineCharts_TitleRowEnd(const CKLineCharts& c) {
  return float(c.m_showAdjustButton ? AdjustButtonLeft(c.m_ctrlRect) : c.m_ctrlRect.x + c.m_ctrlRect.w) - 4;
}

std::string CKLineCharts_ShownTitle(const CKLineCharts& c) {
  // A name cut short could read as another symbol's: it shows whole or not at all.
  std::string title = CKLineCharts_TitleText(c);
  // The period button starts 1 px left of the control and is 72 wide, so it ends at 71; 76 leaves
  // a gap of 5. PaintTitle repeats this offset, and both must change with the button's width or
  // the fit test will judge a different position from the one drawn.
  const float x = float(c.m_ctrlRect.x + (c.m_showPeriodButton ? 76 : 0));
  if (x + c.Measurer().InkWidth(GetChartTypeface(14), title) > CKLineCharts_TitleRowEnd(c)) title.clear();
  return title;
}

void CKLineCharts::PaintTitle(Canvas& canvas) {
  const float x = float(m_ctrlRect.x + (m_showPeriodButton ? 76 : 0));
  DrawChartText(canvas, CKLineCharts_ShownTitle(*this), x, float(m_ctrlRect.y + 17), 14,
                Palette().chartLabelText);
}

namespace {
void PaintButton(CKLineCharts& c, Canvas& canvas, const ChartRect& r, const std::string& text) {
  const bool light = c.IsLightMode();
  const auto& p = Palette();
  DrawBadgeBox(canvas, float(r.x), float(r.y), float(r.w), float(r.h), light ? 0xFFF7F7F7 : 0xB426262A,
               light ? p.dialogBorder : 0xC8C0C0C0);
  if (text.empty()) return;
  // The ink width, not the advance, centres the label, so side bearings do not push it off the
  // middle.
  const float width = c.Measurer().InkWidth(GetChartTypeface(12, false), text);
  c.DrawChartText(canvas, text, r.x + r.w / 2 - width / 2, float(r.y + r.h / 2 + 4), 12,
                  light ? p.accent : p.chartLabelText);
}
}  // namespace

void CKLineCharts::PaintPeriodButton(Canvas& canvas) {
  m_periodButtonRect = {m_ctrlRect.x - 1, m_ctrlRect.y - 1, 72, 22};
  PaintButton(*this, canvas, m_periodButtonRect, GetPeriodLabel());
}

void CKLineCharts::PaintAdjustButton(Canvas& canvas) {
  m_adjustButtonRect = {AdjustButtonLeft(m_ctrlRect), m_ctrlRect.y - 1, 72, 22};
  PaintButton(*this, canvas, m_adjustButtonRect, app::Tr(m_adjustMode == 1 ? "前复权" : "不复权"));
}

// The pair is maximum first, then minimum, and callers unpack it in that order. An unknown code
// yields {0, 0}, which PaintSubPaneAxes treats as a scale without range. Volume and trade count
// have their minimum fixed at 0.
std::pair<double, double> CKLineCharts_SubScale(const CKLineCharts& c, int code) {
  switch (code) {
    case kSubVol:
      return {SubPaneTitleHeadroom(c, kSubVol, double(c.m_volumeMax), 0), 0};
    case kSubMacd:
      return {SubPaneTitleHeadroom(c, kSubMacd, c.m_macdMax, c.m_macdMin), c.m_macdMin};
    case kSubKdj:
      return {c.m_kdjMax, c.m_kdjMin};
    case kSubRsi:
      return {c.m_rsiMax, c.m_rsiMin};
    case kSubObv:
      return {c.m_obvMax, c.m_obvMin};
    case kSubCci:
      return {c.m_cciMax, c.m_cciMin};
    case kSubTcnt:
      return {SubPaneTitleHeadroom(c, kSubTcnt, double(c.m_tradeCountMax), 0), 0};
    case kSubAtr:
      return {c.m_atrMax, c.m_atrMin};
    case kSubAdx:
      return {c.m_adxMax, c.m_adxMin};
    case kSubSkdj:
      return {c.m_skdjMax, c.m_skdjMin};
    case kSubWr:
      return {c.m_wrMax, c.m_wrMin};
    case kSubFormula:
      return {c.m_maiMax, c.m_maiMin};
    case kSubHmm:
      return {c.m_hmmMax, c.m_hmmMin};
    case kSubDelta:
      return {c.m_deltaRange[0], c.m_deltaRange[1]};
    default:
      return {0, 0};
  }
}

uint32_t ReadableOnChart(uint32_t colour) {
  const uint32_t ground = Palette().chartBackground | 0xFF000000u;
  // Colours with an alpha below 0xF0 are returned as they are; the steps below would make them
  // opaque.
  if ((colour >> 24) < 0xF0) return colour;
  // The ground counts as light when black stands out on it more than white does, and that decides
  // whether the colour is darkened or lightened.
  const bool light_ground =
      zov::uikit::ContrastRatio(ground, 0xFF000000u) > zov::uikit::ContrastRatio(ground, 0xFFFFFFFFu);
  uint32_t c = colour;
  // The cap of 16 steps bounds the loop because integer rounding can stall it: from 0xF8 upwards
  // an eighth of the distance to white is 0, so the channel stops moving.
  for (int step = 0; step < 16 && zov::uikit::ContrastRatio(c, ground) < zov::uikit::kMinTextContrast + 0.2;
       ++step) {
    // Each step takes an eighth off a channel on a light ground, or moves it an eighth of the way
    // to white on a dark one. A channel of 128 becomes 112 or 143.
    const auto channel = [&](int shift) {
      const uint32_t v = (c >> shift) & 0xFF;
      return (light_ground ? v * 7 / 8 : v + (0xFF - v) / 8) << shift;
    };
    c = 0xFF000000u | channel(16) | channel(8) | channel(0);
  }
  return c;
}

namespace {

// The unit is chosen by magnitude, so negative values scale like positive ones. With two digits
// 1234567 reads "1.23M" in English and "123.46万" otherwise; values below the smallest unit are
// shown as whole numbers.
std::string CompactCount(double v, int digits) {
  const double a = std::fabs(v);
  const auto scaled = [&](double unit, const char* name) {
    return fmt::format("{:.{}f}{}", v / unit, digits, name);
  };
  if (app::CUiLanguageManager::Instance().GetLanguage() == app::kLangEnUS) {
    if (a >= 1e9) return scaled(1e9, "B");
    if (a >= 1e6) return scaled(1e6, "M");
    return a >= 1e3 ? scaled(1e3, "K") : fmt::format("{:.0f}", v);
  }
  if (a >= 1e8) return scaled(1e8, "亿");
  return a >= 1e4 ? scaled(1e4, "万") : fmt::format("{:.0f}", v);
}

}  // namespace

void CKLineCharts::PaintSubPaneAxes(Canvas& canvas) {
  // Light grey reads on the dark skins only.
  const uint32_t label = IsLightMode() ? Palette().chartLabelText : 0xFFC0C0C0;
  Paint tick = Paint::Stroke(0xFF7D7D7D, 1, true);
  tick.SetDash({2, 2});
  const auto metrics = Measurer().Metrics(GetChartTypeface(14, false));
  // Taking the absolute value accepts an ascent reported as negative, and a descent that is not
  // positive is replaced by 3, so label spans keep a real height.
  const float ascent = std::fabs(metrics.ascent);
  const float descent = metrics.descent > 0 ? metrics.descent : 3;
  for (size_t i = 0; i < m_subPaneList.size() && i < m_subPaneRects.size(); ++i) {
    const int code = m_subPaneList[i];
    const auto& r = m_subPaneRects[i];
    const auto [max, min] = CKLineCharts_SubScale(*this, code);
    // n is the number of intervals, so n + 1 ticks and label candidates result: a pane 90 px high
    // gets 4 intervals and 5 ticks.
    const int n = r.h < 50 ? 2 : r.h < 80 ? 3 : r.h < 110 ? 4 : 5;
    for (int k = 0; k <= n; ++k) {
      const float y = r.y + k * float(r.h) / n;
      canvas.DrawLine(float(r.x + r.w), y, float(r.x + r.w + 10), y, tick);
    }
    const bool whole = code == kSubVol || code == kSubObv || code == kSubTcnt || code == kSubDelta;
    const float first = r.y + ascent + 1;
    // The top label hangs below the pane's upper edge and the bottom one stands above its lower
    // edge, but never higher than the top one. Those between are lowered by about a third of the
    // ascent, which centres the digits on their tick.
    auto baseline = [&](int j) {
      return j == 0   ? first
             : j == n ? std::max(r.y + r.h - descent - 1, first)
                      : r.y + j * float(r.h) / n + 0.35f * ascent;
    };
    // The top (maximum) label first, then the bottom one, then the middle:
    // a pane too short for two shows only the maximum.
    std::vector<AxisLabelSpan> spans;
    for (int j = 0; j <= n; ++j)
      spans.push_back({baseline(j) - ascent, baseline(j) + descent, j == 0 ? 0 : j == n ? 1 : 2});
    std::vector<bool> keep = KeepClearLabels(spans);
    std::vector<std::string> texts(size_t(n) + 1);
    // Whole counts wider than the axis column (a forex pair's volumes) read
    // in 万 and 亿, or K, M and B in English.
    const float room = float(m_ctrlRect.x + m_ctrlRect.w) - float(r.x + r.w + 10) - 1;
    const auto fits = [&] {
      for (const std::string& t : texts)
        if (Measurer().Advance(GetChartTypeface(14, false), t) > room) return false;
      return true;
    };
    for (int j = 0; j <= n; ++j) {
      const double v = max - j * (max - min) / n;
      texts[size_t(j)] = whole ? fmt::format("{:.0f}", v) : fmt::format("{:.02f}", v);
    }
    // Decimals are dropped one at a time, for the whole column at once, until every label fits.
    // Outside English 12345678 goes from "1234.57万" to "1234.6万" to "1235万". If even that is too
    // wide, the last form is kept.
    for (int digits = 2; whole && digits >= 0 && !fits(); --digits) {
      for (int j = 0; j <= n; ++j) texts[size_t(j)] = CompactCount(max - j * (max - min) / n, digits);
    }
    // A scale without range (a pane of zeros) is one label where its values lie;
    // elsewhere a text is shown once, by the label of the higher rank.
    if (!(max - min > 1e-12)) {
      for (int j = 0; j < n; ++j) keep[size_t(j)] = false;
      keep[size_t(n)] = true;
    }
    // The order is top, bottom, then the middle labels, so an end label wins over a middle one
    // with the same text. On a whole-number scale from 2 to 0 in 4 intervals, 1.5 rounds to "2"
    // and 0.5 to "0"; both are dropped, leaving 2, 1 and 0.
    std::vector<int> by_rank = {0, n};
    for (int j = 1; j < n; ++j) by_rank.push_back(j);
    // These views point into texts, which must not be changed while they are in use.
    std::vector<std::string_view> shown;
    for (int j : by_rank) {
      if (!keep[size_t(j)]) continue;
      if (std::find(shown.begin(), shown.end(), texts[size_t(j)]) != shown.end()) {
        keep[size_t(j)] = false;
      } else {
        shown.push_back(texts[size_t(j)]);
      }
    }
    for (int j = 0; j <= n; ++j) {
      if (keep[size_t(j)])
        DrawChartText(canvas, texts[size_t(j)], float(r.x + r.w + 10), baseline(j), 14, label);
    }
  }
}

void CKLineCharts::PaintCandles(Canvas& canvas, bool dk) {
  if (m_bars.empty()) return;
  const auto& p = Palette();
  // Both ends of the range are inclusive.
  const auto [from, to] = PaintBars();
  for (int i = from; i <= to; ++i) {
    const auto& bar = m_bars[i];
    const int k = i - m_firstVisible;
    const double d = bar.close - bar.open;
    // Differences up to 1e-6 count as flat, so floating-point noise does not colour a bar as
    // rising or falling.
    const int dir = d > 1e-6 ? 1 : d < -1e-6 ? -1 : 0;
    const double x0 = m_mainPaneX + k * double(m_slotWidth);
    const float cx = float(x0 + m_bodyWidth * 0.5);
    const int yo = PriceToY(bar.open), yc = PriceToY(bar.close), yh = PriceToY(bar.high),
              yl = PriceToY(bar.low);
    uint32_t color = dir > 0 ? p.barRise : dir < 0 ? p.barFall : p.barFlat;
    if (dk) {
      // In this mode the colour tells whether the first average is above the second at this bar.
      // Where either series is too short, the bar takes the falling colour. The body still follows
      // open and close.
      const bool above = m_maSeries[0].size() > size_t(i) && m_maSeries[1].size() > size_t(i) &&
                         m_maSeries[0][i] > m_maSeries[1][i];
      color = above ? p.barRise : p.barFall;
    }
    const Paint outline = Paint::Stroke(color, 1, false).SetCap(zov::canvas::StrokeCap::kSquare);
    // A falling body is filled and hides the wick behind it, so one line will do. A rising body is
    // hollow, so its wick is drawn in two parts that leave the inside empty.
    if (dir < 0) {
      canvas.DrawLine(cx, float(yh), cx, float(yl), outline);
    } else {
      canvas.DrawLine(cx, float(yh), cx, float(yc), outline);
      canvas.DrawLine(cx, float(yo), cx, float(yl), outline);
    }
    const int left = static_cast<int>(x0);
    if (dir != 0) {
      const int top = std::min(yc, yo);
      // The outline adds a pixel of its own, hence the 1 taken off: a body 7 wide at x = 100 is
      // outlined from 100 to 106. The height is at least 1, so a body whose open and close share a
      // y still shows.
      const RectF body{float(left), float(top), float(left + m_bodyWidth - 1),
                       float(top + std::max(1, std::abs(yc - yo)))};
      if (dir < 0) canvas.DrawRect(body, Paint::Fill(color, true));
      canvas.DrawRect(body, outline);
    } else {
      canvas.DrawLine(float(left), float(yc), float(left + m_bodyWidth - 1), float(yc), outline);
    }
  }
  m_barStepPx = static_cast<int>(m_slotWidth);
}

void CKLineCharts::PaintCloseLine(Canvas& canvas) {
  if (m_bars.empty()) return;
  const bool light = IsLightMode();
  const float bottom = float(m_mainPaneY + m_mainPaneH);
  // The first and last points lie on the pane's bottom edge and close the area under the curve.
  // The closes between them are read from m_firstVisible to m_lastVisible, which must be valid
  // indices into m_bars.
  std::vector<PointF> points{{float(m_mainPaneX), bottom}};
  const int n = m_lastVisible - m_firstVisible + 1;
  for (int k = 0; k < n; ++k) {
    points.push_back(
        {float(int(m_mainPaneX + k * m_slotWidth)), float(PriceToY(m_bars[m_firstVisible + k].close))});
  }
  // One slot is taken back so the closing edge drops below the last close: from x = 0 with 3 bars
  // of 8 px the closes are at 0, 8 and 16, and this point is at 24 - 8 = 16.
  points.push_back({float(int(m_mainPaneX + n * m_slotWidth)) - m_slotWidth, bottom});
  canvas.DrawPolygon(points, Paint::Fill(light ? 0x2A4C84F8 : 0x801E262E));
  // More than three points means at least two closes, the fewest that make a line. The two points
  // on the bottom edge are left out of it.
  if (points.size() > 3) {
    std::vector<PointF> line(points.begin() + 1, points.end() - 1);
    DrawChartPolyline(canvas, line, light ? 0xFF2E74D6 : 0xFF47B3FF, light ? 1.5f : 1.0f, false);
  }
  m_barStepPx = static_cast<int>(m_slotWidth);
}

namespace {
// The date becomes one integer, year first, then two digits each for month and day, so comparing
// keys compares dates. 0 stands for a time that is not positive or cannot be converted.
int LocalDateKey(int64_t time) {
  if (time <= 0) return 0;
  std::tm tm{};
  if (!zov::ExchangeCalendar(time, tm)) return 0;
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}
}  // namespace

void CKLineCharts::PaintExRightsMarks(Canvas& canvas) {
  // Clearing ahead of the early returns keeps marks of an earlier frame from surviving when none
  // are to be shown.
  m_exRightsMarks.clear();
  if (!m_showExRights || m_exRightsRecords.empty() || m_bars.empty()) return;
  if (m_periodIndex != 6 && m_periodIndex != 7 && m_periodIndex != 8) return;
  std::vector<std::pair<int, int>> keys;
  for (size_t i = 0; i < m_exRightsRecords.size(); ++i) {
    const auto& r = m_exRightsRecords[i];
    const int key = r.year * 10000 + r.month * 100 + r.day;
    // The record's own index travels with its key, so sorting the keys leaves m_exRightsRecords
    // untouched.
    if (r.category == 1 && key > 0) keys.emplace_back(key, int(i));
  }
  // A stable sort keeps records of the same day in their original order.
  std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::map<int, std::vector<int>> per_bar;
  // This cursor only moves forward, which works because the keys are sorted and the bars run in
  // time order. A record lands on the first bar dated on or after its day, so one that falls on a
  // day without trading moves to the next bar.
  size_t bar = 0;
  for (const auto& [key, index] : keys) {
    while (bar < m_bars.size() && LocalDateKey(m_bars[bar].time) < key) ++bar;
    // Keys ascend, so once one lies past the last bar the rest do too.
    if (bar >= m_bars.size()) break;
    // Records that land on the same bar share one mark. Bars out of view get none, but the cursor
    // has still moved past them.
    if (int(bar) >= m_firstVisible && int(bar) <= m_lastVisible) per_bar[int(bar)].push_back(index);
  }
  const float t = float(m_mainPaneY + m_mainPaneH - 16);
  for (const auto& [index, records] : per_bar) {
    const float cx = float(BarCentreX(index));
    canvas.DrawRoundRect(RectF{cx - 7 + 0.5f, t + 1, cx + 7 + 0.5f, t + 15}, 3, Paint::Fill(0x5A000000));
    canvas.DrawRoundRect(RectF{cx - 7, t, cx + 7, t + 14}, 3, Paint::Fill(0xFFE04834));
    canvas.DrawRoundRect(RectF{cx - 5.5f, t + 1, cx + 5.5f, t + 6.88f}, 2, Paint::Fill(0x5AFFFFFF));
    canvas.DrawRoundRect(RectF{cx - 6.5f, t + 0.5f, cx + 6.5f, t + 13.5f}, 3, Paint::Stroke(0xDCFFD1BE, 1));
    // The letter is centred by its ink box in both directions; its advance and baseline alone
    // would leave it slightly off the middle of the badge.
    const auto ink = Measurer().InkBounds(GetChartTypeface(10, true), "S");
    DrawChartText(canvas, "S", cx - ink.width() / 2 - ink.left, t + 7 - (ink.top + ink.bottom) / 2, 10,
                  0xFFFFFFFF, true);
    canvas.DrawLine(cx, t, cx, t - 4, Paint::Stroke(0xA0D63E2C, 1));
    // The stored rectangle is 2 px larger than the badge on each side, 18 by 18 for a badge of 14.
    // The records are indices into m_exRightsRecords, so they hold only while that list keeps its
    // order.
    m_exRightsMarks.push_back(
        ExRightsMark{int(cx - 7) - 2, int(t) - 2, int(cx + 7) + 2, int(t + 14) + 2, records});
  }
}

void CKLineCharts::PaintSeparators(Canvas& canvas) {
  const uint32_t color = m_splitterDragging ? Palette().chartPaneHighlight
                         : IsLightMode()    ? 0xFFDCDCDC
                                            : 0xFF323337;
  const Paint paint = Paint::Stroke(color, 1);
  const float left = float(m_ctrlRect.x + 1), right = float(m_ctrlRect.x + m_ctrlRect.w - 1);
  DrawChartLine(canvas, left, float(m_subAreaTop), right, float(m_subAreaTop), paint);
  // The first pane's divider is the line at m_subAreaTop, so the loop starts at 1. The others run
  // through the middle of the gap above their pane: at y = 300 with a gap of 6, the line is at
  // 297.
  for (size_t i = 1; i < m_subPaneRects.size(); ++i) {
    const float y = float(m_subPaneRects[i].y - m_subPaneGap / 2);
    DrawChartLine(canvas, left, y, right, y, paint);
  }
}

}  // namespace quorvel::chart
