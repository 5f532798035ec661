// The profit-and-loss chart: one surface per paint, copied to the window.

#include "pages/charts/strategy_pl_chart.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/frame/main_control_factory.h"
#include "pages/lists/overview_metrics.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/paint.h"
#include "zov/canvas/path.h"
#include "zov/canvas/surface.h"
#include "zov/uikit/ui_events.h"

namespace quorvel::pages {

using zov::canvas::Canvas;
using zov::canvas::Color;
using zov::canvas::FontSpec;
using zov::canvas::Paint;
using zov::canvas::Path;
using zov::canvas::RectF;

namespace {

// Text and Measure both use this face; centring depends on the measured and the drawn font being
// the same.
constexpr const char* kFont = "Microsoft YaHei";

Paint Dashed(Color color, float width) {
  Paint paint = Paint::Stroke(color, width);
  paint.dash = {3, 4};
  return paint;
}

Color Rgb(Color color, uint8_t alpha) {
  return zov::canvas::WithAlpha(color, alpha);
}

void Text(Canvas& canvas, const std::string& text, float x, float baseline, float size, Color color,
          bool bold = false) {
  if (!text.empty()) canvas.DrawText(text, x, baseline, FontSpec(kFont, size, bold), color);
}

// Measures the regular weight only, so a width taken here does not fit text drawn with bold set.
float Measure(Canvas& canvas, const std::string& text, float size) {
  return canvas.MeasureInk(text, FontSpec(kFont, size)).width();
}

// Points to draw: all of them, or per pixel column its first, lowest,
// highest and last point when there are many more points than columns.
std::vector<size_t> CurveIndexes(const std::vector<float>& xs, const std::vector<float>& ys,
                                 float plot_width) {
  std::vector<size_t> picked;
  const size_t n = xs.size();
  // A plot 500 wide draws up to 2000 points as they are; thinning starts at 2001. The lower bound
  // of 1 keeps a tiny or negative width from giving a zero or wrapped limit.
  if (n <= static_cast<size_t>(std::max(plot_width, 1.0f)) * 4) {
    picked.resize(n);
    for (size_t i = 0; i < n; ++i) picked[i] = i;
    return picked;
  }
  size_t start = 0;
  while (start < n) {
    // Points are grouped by runs of the same whole pixel, which relies on xs never decreasing.
    const int column = static_cast<int>(xs[start]);
    size_t end = start;
    size_t low = start;
    size_t high = start;
    while (end < n && static_cast<int>(xs[end]) == column) {
      if (ys[end] > ys[low]) low = end;  // larger y is lower on screen
      if (ys[end] < ys[high]) high = end;
      ++end;
    }
    // Low and high go in by index, not by value, so the curve keeps running left to right. A
    // column of points 10 to 15 with its high at 11 and its low at 14 gives 10, 11, 14, 15.
    size_t group[] = {start, std::min(low, high), std::max(low, high), end - 1};
    for (size_t index : group) {
      // Drops repeats: a column with a single point offers the same index four times and keeps it
      // once.
      if (picked.empty() || picked.back() < index) picked.push_back(index);
    }
    start = end;
  }
  return picked;
}

// Picks digits by position and does not look at the separators: 2024-03-05 becomes 24-03-05. A
// shorter text gives an empty label, which the axis skips.
std::string DateLabel(const std::string& day) {
  if (day.size() < 10) return {};
  return fmt::format("{}{}-{}{}-{}{}", day[2], day[3], day[5], day[6], day[8], day[9]);
}

}  // namespace

// Turns a mouse x, counted from the control's left edge, into the nearest day, or -1 outside the
// plot. The 106 and kPlChartLeft must stay the same as in PaintPlChart, or the marker would land
// on another day than the one under the mouse.
int PlChartHoverIndex(int width, size_t days, int mouse_x) {
  const float plot_width = static_cast<float>(width - 106);
  const float dx = static_cast<float>(mouse_x) - kPlChartLeft;
  if (plot_width <= 0 || days == 0 || dx < 0 || dx >= plot_width) return -1;
  // One day has no step to divide by, so the whole plot belongs to it.
  if (days == 1) return 0;
  const float step = plot_width / static_cast<float>(days - 1);
  // Adding a half rounds to the nearest point. Width 506 and 5 days give a plot of 400 and a step
  // of 100: dx 149 is day 1, dx 150 is day 2, and dx 399 is day 4, the last.
  const int index = static_cast<int>(dx / step + 0.5f);
  return std::clamp(index, 0, static_cast<int>(days) - 1);
}

namespace {

// What an empty chart says: the caller's reason, else that there is no data yet.
std::string EmptyPlText(std::string_view empty_text) {
  if (!empty_text.empty()) return std::string(empty_text);
  return quorvel::app::CUiLanguageManager::Instance().Translate("暂无盈亏数据");
}

}  // namespace

namespace {

// The plot's box inside the chart and the range of the curve's values.
struct PlFrame {
  // Edges in the chart's own coordinates, not a position and a size.
  float left, top, right, bottom;
};
// PaintPlChart starts both ends at 0, so the range contains zero even when each total is a gain or
// each a loss.
struct PlRange {
  double lowest, highest;
};

// Amounts down the left (and the return on the starting cash down the
// right), a line of text apart at least so none runs into the next; the
// lowest sits above the plot's bottom edge. Dates along the bottom.
void PaintPlAxes(Canvas& canvas, const PlFrame& frame, const std::vector<DailyPlEntry>& series,
                 const std::vector<float>& xs, const PlRange& range, double init_cash, Color axis) {
  constexpr float kLine = 14;  // an 11 px label's line
  const float ph = frame.bottom - frame.top;
  const double span = range.highest - range.lowest;
  // The same guard against a flat curve as in PaintPlChart. The two must agree, or the amounts
  // would no longer stand at the heights where the curve has them.
  const double scale = span < 1e-9 ? 1.0 : span;
  float baselines[5];
  for (int k = 0; k <= 4; ++k) {
    const double v = range.highest - k * span / 4;
    const float y = frame.top + static_cast<float>((1 - (v - range.lowest) / scale) * ph);
    // Four pixels down centres the text on its height; where that would pass the plot's bottom,
    // the label goes above instead.
    baselines[k] = y + 4 > frame.bottom ? y - 10 : y + 4;
  }
  // The highest and lowest always; those between where there is room.
  float last_baseline = -1e9f;
  for (int k = 0; k <= 4; ++k) {
    const double v = range.highest - k * span / 4;
    const float baseline = baselines[k];
    // In a plot 80 high the baselines lie 4, 24, 44, 64 and 70 below its top. The fourth is
    // dropped, being only 6 from the last, and the other four are drawn. On a flat curve all five
    // coincide, so just the lowest is written.
    const bool room = baseline - last_baseline >= kLine && (k == 4 || baselines[4] - baseline >= kLine);
    if (!room) continue;
    last_baseline = baseline;
    Text(canvas, fmt::format("{:.0f}", v), 4, baseline, 11, axis);
    // Without starting cash there is nothing to divide by, and the right side stays blank.
    if (init_cash > 1e-9)
      Text(canvas, fmt::format("{:.1f}%", v / init_cash * 100), frame.right + 4, baseline, 11, axis);
  }
  // Five labels spread over the days; never one day twice, always the last.
  const size_t n = series.size();
  const size_t labels = std::min<size_t>(5, n);
  size_t previous = n;
  for (size_t l = 0; l < labels; ++l) {
    // Whole-number division spreads the labels from the first day to the last: 10 days give 0, 2,
    // 4, 6 and 9. A single label is handled apart, since labels - 1 would be zero.
    const size_t index = labels == 1 ? n - 1 : (n - 1) * l / (labels - 1);
    if (index == previous) continue;
    previous = index;
    const std::string text = DateLabel(series[index].trade_day);
    if (!text.empty())
      Text(canvas, text, xs[index] - Measure(canvas, text, 11) / 2, frame.bottom + 10, 11, axis);
  }
}

// Declared ahead because PaintPlChart calls it before its body appears.
void PaintPlTip(Canvas& canvas, const PlFrame& frame, const DailyPlEntry& day, double total, float hx,
                double init_cash, const PagePalette& palette);

}  // namespace

// Draws the whole chart with its origin at 0,0; DoPaint moves the canvas to the control first. The
// series holds daily amounts, and the running total is built here. The drawing order matters, as
// later parts cover earlier ones: ground, grid, fill, curve, marker, axes and last the tip.
void PaintPlChart(Canvas& canvas, int width, int height, const std::vector<DailyPlEntry>& series, int hover,
                  double init_cash, const PagePalette& palette, std::string_view empty_text) {
  if (width <= 0 || height <= 0) return;
  canvas.DrawRect(RectF{0, 0, static_cast<float>(width), static_cast<float>(height)},
                  Paint::Fill(palette.PlChartBackground, false));
  // The plot leaves 106 of the width and 36 of the height for its margins and labels. A control
  // too small for that shows its background alone.
  const float pw = static_cast<float>(width - 106);
  const float ph = static_cast<float>(height - 36);
  if (pw <= 0 || ph <= 0) return;
  const float left = kPlChartLeft;
  const float top = kPlChartTop;
  const float right = left + pw;
  const float bottom = top + ph;
  const RectF panel{left, top, right, bottom};
  canvas.DrawRoundRect(panel, 4, Paint::Fill(palette.PlChartPlotFill));
  canvas.DrawRoundRect(panel, 4, Paint::Stroke(palette.PlChartPlotBorder, 1));

  const size_t n = series.size();
  // Returning here also protects the code below, which reads the first picked point without a
  // test.
  if (n == 0) {
    const std::string empty = EmptyPlText(empty_text);
    Text(canvas, empty, left + pw / 2 - Measure(canvas, empty, 13) / 2, top + ph / 2, 13,
         palette.PlChartAxisTextColor);
    return;
  }

  std::vector<double> cum(n);
  double running = 0;
  double highest = 0;
  double lowest = 0;
  for (size_t i = 0; i < n; ++i) {
    // Net amounts of 100, -150 and 80 give totals of 100, -50 and 30, so the range runs from -50
    // to 100.
    running += series[i].long_pl + series[i].short_pl - series[i].commission;
    cum[i] = running;
    highest = std::max(highest, running);
    lowest = std::min(lowest, running);
  }
  const double span = highest - lowest;
  // A flat curve has no span to divide by; with 1 instead it lies on the plot's bottom edge.
  const double scale = span < 1e-9 ? 1.0 : span;
  // A single day gets step 0 and sits at the plot's left edge.
  const float step = n >= 2 ? pw / static_cast<float>(n - 1) : 0;
  std::vector<float> xs(n);
  std::vector<float> ys(n);
  for (size_t i = 0; i < n; ++i) {
    xs[i] = left + static_cast<float>(i) * step;
    // Flipped, since y grows downwards: the highest total is at the top. In a range of -50 to 100,
    // a total of 30 lies 70/150 of the height below it.
    ys[i] = top + static_cast<float>((1 - (cum[i] - lowest) / scale) * ph);
  }

  // The three inner quarters, the same heights PaintPlAxes uses for its middle amounts.
  for (int j = 1; j <= 3; ++j) {
    const float y = top + static_cast<float>(j) * ph / 4;
    canvas.DrawLine(left + 1, y, right - 1, y, Dashed(palette.PlChartGridColor, 1));
  }
  const double zero = (0 - lowest) / scale;
  if (zero >= 0 && zero <= 1) {
    const float y = top + static_cast<float>((1 - zero) * ph);
    canvas.DrawLine(left + 1, y, right - 1, y, Dashed(palette.PlChartZeroLineColor, 1.2f));
  }

  const std::vector<size_t> picked = CurveIndexes(xs, ys, pw);
  Path curve;
  Path fill;
  curve.MoveTo(xs[picked[0]], ys[picked[0]]);
  // The fill follows the curve but starts and ends on the plot's bottom, which closes the area
  // beneath it.
  fill.MoveTo(xs[picked[0]], bottom);
  fill.LineTo(xs[picked[0]], ys[picked[0]]);
  for (size_t k = 1; k < picked.size(); ++k) {
    const size_t a = picked[k - 1];
    const size_t b = picked[k];
    // Both control points sit halfway across, each at its own end's height. The curve so leaves
    // and reaches every point level and stays between the two values, never showing a peak the
    // data lacks.
    const float mid = (xs[a] + xs[b]) / 2;
    curve.CubicTo(mid, ys[a], mid, ys[b], xs[b], ys[b]);
    fill.CubicTo(mid, ys[a], mid, ys[b], xs[b], ys[b]);
  }
  fill.LineTo(xs[picked.back()], bottom);
  fill.Close();
  const Color line = palette.PlChartLineColor;
  {
    // The clip is confined to this block; the curve's strokes below reach past the fill's edge and
    // would be cut by it.
    zov::canvas::CanvasSaver saver(canvas);
    canvas.ClipPath(fill, false);
    for (int k = static_cast<int>(top); k <= static_cast<int>(bottom); ++k) {
      // Opacity falls with depth in the plot, not with distance from the curve: 80 at the top, 44
      // halfway, 8 at the bottom.
      const int alpha = static_cast<int>((1 - (static_cast<float>(k) - top) / ph) * 72) + 8;
      canvas.DrawLine(left, static_cast<float>(k), right, static_cast<float>(k),
                      Paint::Stroke(Rgb(line, static_cast<uint8_t>(std::clamp(alpha, 0, 255))), 1, false));
    }
  }
  // A wide, faint stroke goes under the real line as its glow.
  canvas.DrawPath(curve, Paint::Stroke(Rgb(line, 0x33), 5));
  canvas.DrawPath(curve, Paint::Stroke(line, 2.2f));

  // The sign is tested before the cast, because -1, meaning no day, would turn into a huge index.
  const bool hovering = hover >= 0 && static_cast<size_t>(hover) < n;
  if (hovering) {
    const float hx = xs[hover];
    const float hy = ys[hover];
    canvas.DrawLine(hx, top + 1, hx, bottom - 1, Dashed(palette.PlChartHoverLineColor, 1));
    canvas.DrawCircle(hx, hy, 7, Paint::Fill(Rgb(line, 0x3C)));
    canvas.DrawCircle(hx, hy, 4, Paint::Fill(line));
    canvas.DrawCircle(hx, hy, 4, Paint::Stroke(palette.PlChartPlotFill, 1.5f));
  }

  PaintPlAxes(canvas, PlFrame{left, top, right, bottom}, series, xs, PlRange{lowest, highest}, init_cash,
              palette.PlChartAxisTextColor);
  if (hovering)
    PaintPlTip(canvas, PlFrame{left, top, right, bottom}, series[hover], cum[hover], xs[hover], init_cash,
               palette);
}

namespace {

// The hovered day's box beside the curve.
void PaintPlTip(Canvas& canvas, const PlFrame& frame, const DailyPlEntry& day, double total, float hx,
                double init_cash, const PagePalette& palette) {
  const float right = frame.right, bottom = frame.bottom;
  const double daily = day.long_pl + day.short_pl - day.commission;
  const bool percent = init_cash > 1e-9;
  // The taller box has room for the two percentage lines, which appear only with starting cash.
  const float box_height = percent ? 90 : 58;
  float bx = hx + 14;
  // The box is 168 wide and stands 14 right of the day's line, or 14 left of it when it would not
  // fit. With the plot's right edge at 450 and hx at 300, it would end at 482, so it starts at 118
  // and ends at 286.
  if (bx + 168 > right - 4) bx = hx - 182;
  float by = 22;
  // In a low plot the box is raised to end 8 above the bottom: with bottom at 110 and a height of
  // 90 it starts at 12 instead of 22.
  if (22 + box_height > bottom - 4) by = bottom - box_height - 8;
  // The shadow, drawn first and slightly offset so the box leaves only its edge showing.
  canvas.DrawRoundRect(RectF::FromXYWH(bx + 1, by + 2, 168, box_height), 6, Paint::Fill(0x32000000, false));
  const RectF box = RectF::FromXYWH(bx, by, 168, box_height);
  canvas.DrawRoundRect(box, 6, Paint::Fill(palette.PlChartTipFill));
  canvas.DrawRoundRect(box, 6, Paint::Stroke(palette.PlChartTipBorder, 1));
  canvas.DrawRect(RectF{bx, by, bx + 3, by + box_height}, Paint::Fill(palette.PlChartTipAccentColor));
  const std::string title =
      day.trade_day.size() >= 10
          ? day.trade_day.substr(0, 4) + "-" + day.trade_day.substr(5, 2) + "-" + day.trade_day.substr(8, 2)
          : std::string();
  Text(canvas, title, bx + 10, by + 16, 12, palette.PlChartTipTitleColor, true);
  using quorvel::app::Tr;
  Text(canvas, fmt::format("{}  {:.2f}", Tr("策略收益"), total), bx + 10, by + 32, 11.5f,
       total >= 0 ? palette.RiseColor : palette.FallColor);
  // The next free baseline. With percentages the lines fall at 48, 64 and 80; without them the
  // day's amount takes 48.
  float y = by + 48;
  if (percent) {
    Text(canvas, fmt::format("{}  {:.2f}%", Tr("累计收益"), total / init_cash * 100), bx + 10, y, 11,
         palette.PlChartTipMutedColor);
    y += 16;
  }
  Text(canvas, fmt::format("{}  {:.2f}", Tr("当日盈亏"), daily), bx + 10, y, 11,
       daily >= 0 ? palette.RiseColor : palette.FallColor);
  if (percent) {
    Text(canvas, fmt::format("{}  {:.2f}%", Tr("当日收益"), daily / init_cash * 100), bx + 10, y + 16, 11,
         palette.PlChartTipMutedColor);
  }
}

}  // namespace

std::string_view CStrategyPlChartUI::GetClass() const {
  return "StrategyPlChart";
}

// The pointer handed out is a CStrategyPlChartUI, so a caller must cast the void pointer back to
// exactly that type.
void* CStrategyPlChartUI::GetInterface(std::string_view name) {
  if (name == "StrategyPlChart") return this;
  return CControlUI::GetInterface(name);
}

void CStrategyPlChartUI::SetSeries(const std::vector<DailyPlEntry>& series) {
  {
    std::lock_guard lock(mutex_);
    if (&series != &series_) series_ = series;
    // The old index counted days of the old series, so the hover is cleared under the same lock
    // that swaps the data.
    hover_ = -1;
  }
  Invalidate();
}

void CStrategyPlChartUI::ApplyTheme() {
  // Only the control's own background is stored; the other colours are fetched afresh in DoPaint.
  SetBkColor(CurrentPagePalette().PlChartBackground);
  Invalidate();
}

void CStrategyPlChartUI::DoEvent(zov::uikit::TEventUI& event) {
  if (event.Type == zov::uikit::UIEVENT_MOUSEMOVE) {
    size_t days = 0;
    {
      std::lock_guard lock(mutex_);
      days = series_.size();
    }
    // The mouse position shares the window's coordinates with GetPos, so the control's left edge
    // is taken off first.
    const int index = PlChartHoverIndex(GetWidth(), days, event.ptMouse.x - GetPos().left);
    // Many mouse positions map to one day; a repaint is asked for only when the day changes.
    if (index != hover_) {
      hover_ = index;
      Invalidate();
    }
    return;
  }
  if (event.Type == zov::uikit::UIEVENT_MOUSELEAVE) {
    if (hover_ != -1) {
      hover_ = -1;
      Invalidate();
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CStrategyPlChartUI::DoPaint(Canvas& canvas, const zov::uikit::RECT& paint_rect) {
  CControlUI::DoPaint(canvas, paint_rect);
  const int width = GetWidth();
  const int height = GetHeight();
  if (width <= 0 || height <= 0) return;
  const PagePalette palette = CurrentPagePalette();
  // Series, hover and cash are copied under one lock, so they belong together, and the lock is
  // free again before the slow drawing starts.
  std::vector<DailyPlEntry> series;
  int hover = -1;
  double init_cash = 0;
  {
    std::lock_guard lock(mutex_);
    series = series_;
    hover = hover_;
    init_cash = init_cash_;
  }
  // Straight onto the window's canvas, clipped to the control: its texts are
  // where the window shows them (an offscreen surface would report them at its origin).
  const auto& pos = GetPos();
  const int depth = canvas.Save();
  // The clip is given in window coordinates and so must come before the shift of origin below.
  canvas.ClipRect(RectF{static_cast<float>(pos.left), static_cast<float>(pos.top),
                        static_cast<float>(pos.left + width), static_cast<float>(pos.top + height)});
  canvas.Translate(static_cast<float>(pos.left), static_cast<float>(pos.top));
  // A failed load's sentence comes in Chinese from the session watch.
  const std::string text = GetText().empty() ? std::string() : ShownLoadFailure(GetText());
  PaintPlChart(canvas, width, height, series, hover, init_cash, palette, text);
  canvas.RestoreToCount(depth);
}

// The name registered must match the one GetClass and GetInterface answer to.
void RegisterPlChartControlClass() {
  quorvel::mainframe::MainControlFactory::Instance().Register("StrategyPlChart",
                                                              [] { return new CStrategyPlChartUI(); });
}

}  // namespace quorvel::pages
