// Cross-hair, value and time labels, information box, time axis, position
// lines, range selection and its statistics.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "chart_label_layout.h"
#include "chart_paint_support.h"
#include "zov/canvas/text_measurer.h"
#include "zov/time_text.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::Paint;
using zov::canvas::RectF;

namespace {

// Stops at the minute, so bars that differ only in seconds get the same text.
std::string BarTimeText(const KLineBar& bar) {
  return zov::FormatCalendar(bar.tm, "%Y%m%d %H:%M");
}

// Indicator series can be empty or shorter than the bar list, so each index is tested against the
// very series it is about to read.
template <typename T>
bool Inside(const std::vector<T>& series, int d) {
  return d >= 0 && d < int(series.size());
}

// The value text for one sub-pane at bar d. An empty result means the series holds nothing there,
// and PaintCrossHair then shows a price in its place.
std::string SubReadout(const CKLineCharts& c, int bit, int d) {
  switch (bit) {
    case kSubVol: {
      if (!Inside(c.m_volumes, d)) return {};
      std::string text = fmt::format("{}", c.m_volumes[d]);
      // Index 19 is the twentieth bar, the first with a full window of 20 behind it. The test for
      // a mean above 0 also guards the division: a volume of 300 against a mean of 200 reads
      // 1.50倍.
      if (d >= 19 && Inside(c.m_volumeMa, d) && c.m_volumeMa[d] > 0)
        text += app::TrFormat(" MA20:{:.0f} {:.2f}倍", c.m_volumeMa[d], c.m_volumes[d] / c.m_volumeMa[d]);
      return text;
    }
    case kSubMacd:
      return Inside(c.m_macdSeries[0], d) ? fmt::format("DIF:{:.2f}", c.m_macdSeries[0][d]) : "";
    case kSubKdj:
      if (!Inside(c.m_kdjSeries[0], d) || !Inside(c.m_kdjSeries[1], d) || !Inside(c.m_kdjSeries[2], d))
        return {};
      return fmt::format("K:{:.2f} D:{:.2f} J:{:.2f}", c.m_kdjSeries[0][d], c.m_kdjSeries[1][d],
                         c.m_kdjSeries[2][d]);
    case kSubRsi:
      return Inside(c.m_rsiSeries, d) ? fmt::format("RSI:{:.2f}", c.m_rsiSeries[d]) : "";
    case kSubObv: {
      if (!Inside(c.m_obvSeries, d)) return {};
      std::string text = fmt::format("{}", int64_t(c.m_obvSeries[d]));
      // The casts to int64_t drop any fraction, so both figures read as whole numbers.
      if (d >= 19 && Inside(c.m_obvMaSeries, d)) text += fmt::format(" MA20:{}", int64_t(c.m_obvMaSeries[d]));
      return text;
    }
    case kSubCci:
      return Inside(c.m_cciSeries, d) ? fmt::format("CCI:{:.2f}", c.m_cciSeries[d]) : "";
    case kSubTcnt:
      return Inside(c.m_tradeCounts, d) ? fmt::format("{}", c.m_tradeCounts[d]) : "";
    case kSubAtr:
      if (!Inside(c.m_atrAvgSeries, d)) return {};
      // Without a true range at d the average is still shown on its own.
      if (!Inside(c.m_trueRangeSeries, d)) return fmt::format("ATR:{:.2f}", c.m_atrAvgSeries[d]);
      return fmt::format("ATR:{:.2f} TR:{:.2f}", c.m_atrAvgSeries[d], c.m_trueRangeSeries[d]);
    case kSubAdx:
      if (!Inside(c.m_adxSeries, d)) return {};
      if (!Inside(c.m_adxSignalSeries, d)) return fmt::format("ADX:{:.2f}", c.m_adxSeries[d]);
      return fmt::format("ADX:{:.2f} MA20:{:.2f}", c.m_adxSeries[d], c.m_adxSignalSeries[d]);
    case kSubSkdj:
      if (!Inside(c.m_skdjSeries[0], d) || !Inside(c.m_skdjSeries[1], d) || !Inside(c.m_skdjSeries[2], d))
        return {};
      return fmt::format("SK:{:.2f} SD:{:.2f} SJ:{:.2f}", c.m_skdjSeries[0][d], c.m_skdjSeries[1][d],
                         c.m_skdjSeries[2][d]);
    case kSubWr:
      return Inside(c.m_wrSeries, d) ? fmt::format("WR:{:.2f}", c.m_wrSeries[d]) : "";
    case kSubHmm: {
      if (!Inside(c.m_hmmProbSeries[0], d)) return {};
      // Only the first probability series is required. A missing second or third reads as 0, and a
      // missing regime as 1, which prints "Side" like any value other than 2 or 0.
      const double side = Inside(c.m_hmmProbSeries[1], d) ? c.m_hmmProbSeries[1][d] : 0;
      const double bear = Inside(c.m_hmmProbSeries[2], d) ? c.m_hmmProbSeries[2][d] : 0;
      const int regime = Inside(c.m_hmmRegimes, d) ? c.m_hmmRegimes[d] : 1;
      return fmt::format("BULL:{:.1f} SIDE:{:.1f} BEAR:{:.1f} {}", c.m_hmmProbSeries[0][d], side, bear,
                         regime == 2   ? "Bull"
                         : regime == 0 ? "Bear"
                                       : "Side");
    }
    case kSubDelta: {
      // The bar is needed as well as the series, because the buy and sell volumes come from the
      // bar itself.
      if (!Inside(c.m_deltaSeries[0], d) || !Inside(c.m_bars, d)) return {};
      const double cvd = Inside(c.m_deltaSeries[1], d) ? c.m_deltaSeries[1][d] : 0;
      return fmt::format("Δ{:+.0f} CVD{:+.0f} 买{} 卖{}", c.m_deltaSeries[0][d], cvd, c.m_bars[d].buyVolume,
                         c.m_bars[d].sellVolume);
    }
    default:
      return {};
  }
}

}  // namespace

// Draws the two dashed lines, then the tag at the right for the value under the pointer, then the
// tag at the bottom for the time. Each tag's background goes down before its text.
void CKLineCharts::PaintCrossHair(Canvas& canvas) {
  const auto& rc = GetPos();
  Paint line = Paint::Stroke(Palette().crosshair, 1, false);
  line.SetDash({4, 2});
  const float x = float(m_crossPoint.x), y = float(m_crossPoint.y);
  canvas.DrawLine(float(rc.left + 1), y, float(rc.right), y, line);
  canvas.DrawLine(x, float(rc.top), x, float(rc.bottom), line);

  const float R = float(m_mainPaneX + m_mainPaneW);
  // The tag starts at the main pane's right edge and reaches 10 px above and below the horizontal
  // line.
  canvas.DrawRect(RectF{R, y - 10, R + 120, y + 10}, Paint::Fill(0xFF44CEF6, false));
  std::string text;
  for (size_t i = 0; i < m_subPaneRects.size(); ++i) {
    // The rectangles and m_subPaneList run in parallel: entry i of one belongs to entry i of the
    // other. Borders count as inside, so on a shared border the earlier pane wins.
    const auto& r = m_subPaneRects[i];
    if (m_crossPoint.x >= r.x && m_crossPoint.x <= r.x + r.w && m_crossPoint.y >= r.y &&
        m_crossPoint.y <= r.y + r.h) {
      // The list may be shorter than the rectangles, hence the check. A cursor index below 0 reads
      // bar 0.
      if (i < m_subPaneList.size()) text = SubReadout(*this, m_subPaneList[i], std::max(m_cursorIndex, 0));
      break;
    }
  }
  // Reached when the pointer is in no sub-pane, and also when the sub-pane it is in had no value
  // to show.
  if (text.empty()) {
    // The pointer's height maps linearly to a price, with m_priceMax at the pane's top. With
    // prices 100 to 110 over 200 px, a pointer 50 px down gives 110 - 50 * 10 / 200 = 107.5. A
    // flat range counts as 1, and a height below 1 px as 1, which keeps the division defined.
    double range = m_priceMax - m_priceMin;
    if (range < 1e-12) range = 1;
    text = FormatPrice(m_priceFormat,
                       m_priceMax - (m_crossPoint.y - m_mainPaneY) * range / std::max(1, m_mainPaneH));
  }
  DrawChartText(canvas, text, R, y + 4, 14, 0xFFFFFFFF);

  // Placed after the price tag on purpose: with no bars, or a cursor past the last one, the lines
  // and the price still show and only the time tag is left out.
  if (m_bars.empty() || m_cursorIndex >= int(m_bars.size())) return;
  std::tm tm = m_bars[std::max(0, m_cursorIndex)].tm;
  // A linked time replaces the bar's own. gmtime_r splits the seconds without applying the
  // machine's time zone.
  if (m_linkedCursorTime > 0) {
    std::time_t t = static_cast<std::time_t>(m_linkedCursorTime);
    gmtime_r(&t, &tm);
  }
  // Period 6 shows the date alone, unless a linked time is set, whose time of day would otherwise
  // be lost. The tag's width follows the length of the format chosen here.
  const bool day = m_periodIndex == 6 && m_linkedCursorTime <= 0;
  const int width = day ? 76 : 140;
  const std::string stamp = zov::FormatCalendar(tm, day ? "%Y%m%d" : "%Y%m%d %H:%M:%S");
  const float B = float(m_ctrlRect.y + m_ctrlRect.h);
  const float left = x - width / 2;
  canvas.DrawRect(RectF{left, B - 20, left + width, B}, Paint::Fill(0xFF44CEF6, false));
  DrawChartText(canvas, stamp, left, B - 6, 12, 0xFFFFFFFF);
}

// Collects the rows first, then draws the box from InfoBoxBounds, then the texts. The number of
// rows pushed here must match the count in InfoBoxBounds, or the last ones fall outside the box.
void CKLineCharts::PaintInfoBox(Canvas& canvas) {
  if (m_bars.empty() || m_cursorIndex < 0 || m_cursorIndex >= int(m_bars.size())) return;
  const auto& e = m_bars[m_cursorIndex];
  const bool light = IsLightMode();
  const auto& p = Palette();
  const uint32_t label_color = light ? 0xFF6B7280 : 0xFF9AA0A8, value_color = light ? 0xFF2C2C2C : 0xFFE6E6E6;
  const double d = e.close - e.open;
  // Rise and fall are measured from the bar's own open to its close, not from the previous bar.
  // Within 1e-6 the colour is 0, meaning the row has none of its own.
  const uint32_t change_color = d > 1e-6 ? p.riseText : d < -1e-6 ? p.fallText : 0;
  const int64_t delta = e.buyVolume - e.sellVolume;
  // A colour of 0 selects the default label and value colours when the row is drawn; any other
  // value colours both texts.
  struct Row {
    std::string label, value;
    uint32_t color;
  };
  std::vector<Row> rows;
  // The optional fourteenth row, put first so that it heads the box.
  if (m_linkedCursorTime > 0) {
    std::time_t t = static_cast<std::time_t>(m_linkedCursorTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    rows.push_back({"联动时间", zov::FormatCalendar(tm, "%m/%d %H:%M:%S"), light ? p.accent : 0xFF44CEF6});
  }
  rows.push_back({"日期", zov::FormatCalendar(e.tm, "%Y%m%d"), 0});
  rows.push_back({"时间", zov::FormatCalendar(e.tm, "%H:%M:%S"), 0});
  rows.push_back({"开盘", FormatPrice(m_priceFormat, e.open), 0});
  rows.push_back({"最高", FormatPrice(m_priceFormat, e.high), 0});
  rows.push_back({"最低", FormatPrice(m_priceFormat, e.low), 0});
  rows.push_back({"收盘", FormatPrice(m_priceFormat, e.close), 0});
  rows.push_back({"涨跌", FormatPrice(m_priceFormat, d), change_color});
  // The change relative to where the bar started; "--" when it opened at 0.
  rows.push_back(
      {"涨跌幅", std::fabs(e.open) > 0 ? fmt::format("{:.02f}%", d / e.open * 100) : "--", change_color});
  rows.push_back({"成交量", fmt::format("{}", e.volume), 0});
  rows.push_back({"主买", fmt::format("{}", e.buyVolume), p.riseText});
  rows.push_back({"主卖", fmt::format("{}", e.sellVolume), p.fallText});
  // The sign is always printed, so equal buying and selling reads +0, in the default colours.
  rows.push_back({" Delta", fmt::format("{:+}", delta), delta > 0 ? p.riseText : delta < 0 ? p.fallText : 0});
  rows.push_back({"金额", fmt::format("{}", e.amount), 0});

  const auto& box = m_infoBoxAbs;
  const RectF rect = InfoBoxBounds();
  canvas.DrawRoundRect(rect, 6, Paint::Fill(light ? 0xF8FFFFFF : 0xE6202226));
  canvas.DrawRoundRect(rect, 6, Paint::Stroke(light ? 0xFFE2E5EA : 0xB4464A52, 1));
  for (size_t k = 0; k < rows.size(); ++k) {
    // Text baselines start 14 px down and follow every 20 px. The thirteenth is at 14 + 20 * 12 =
    // 254, which leaves 20 px below it in the minimum height of 274.
    const float y = float(box.y + 14 + 20 * int(k));
    const auto& row = rows[k];
    // Labels are translated only here; the rows hold the untranslated keys. Values start at half
    // the box's width.
    DrawChartText(canvas, app::Tr(row.label), float(box.x), y, 12, row.color ? row.color : label_color);
    DrawChartText(canvas, row.value, float(box.x + box.w / 2), y, 12, row.color ? row.color : value_color);
  }
}

RectF CKLineCharts::InfoBoxBounds() const {
  const auto& box = m_infoBoxAbs;
  // The drawn box grows with its rows (13, and the linked time) so that none falls below it.
  const int rows = 13 + (m_linkedCursorTime > 0 ? 1 : 0);
  // The configured height is a minimum, raised by 20 px for the linked row. With box.h at 260 the
  // result is max(260, 274) = 274, or max(280, 294) = 294 with a linked time; with box.h at 300 it
  // is 300 or 320.
  const float height = float(std::max(box.h + (m_linkedCursorTime > 0 ? 20 : 0), 14 + 20 * rows));
  return RectF{float(box.x), float(box.y), float(box.x + box.w), float(box.y) + height};
}

// Works in two passes: the first draws the vertical lines and measures the labels, the second
// draws those labels that have room. The choice needs all widths, so no label can be drawn in the
// first pass.
void CKLineCharts::PaintTimeAxis(Canvas& canvas) {
  if (m_barMap.empty() || m_bars.empty()) return;
  const bool light = IsLightMode();
  Paint line = Paint::Stroke(light ? 0xFFC4C9D0 : 0xFF4C4C4C, 1);
  line.SetDash(light ? std::vector<float>{3, 4} : std::vector<float>{1, 3});
  const std::vector<int64_t>* starts = nullptr;
  bool month_label = false;
  // The period decides how far apart the marks are: day, week or month starts. Periods not listed
  // get no marks at all.
  switch (m_periodIndex) {
    case 0:
    case 1:
    case 2:
    case 10:
      starts = &m_dayStarts;
      break;
    case 3:
    case 4:
    case 5:
      starts = &m_weekStarts;
      break;
    case 6:
    case 7:
      starts = &m_monthStarts;
      month_label = true;
      break;
    default:
      return;
  }
  struct Mark {
    float x;
    std::string label;
  };
  std::vector<Mark> marks;
  std::vector<zov::canvas::RectF> runs;
  const auto font = GetChartTypeface(12);
  for (int64_t t : *starts) {
    // The search relies on m_bars being sorted by ascending time. A start that falls in a gap
    // lands on the next bar: for start 1000 and bars at 940 and 1060 it is the one at 1060. A
    // start after the last bar is skipped.
    auto it = std::lower_bound(m_bars.begin(), m_bars.end(), t,
                               [](const KLineBar& b, int64_t v) { return b.time < v; });
    if (it == m_bars.end()) continue;
    const int index = int(it - m_bars.begin());
    // Marks sit at their bar's own slot and stop at the last visible bar.
    if (index < m_firstVisible || index > m_lastVisible) continue;
    // Cut to a whole pixel, which the line and its label then share.
    const float x = float(int(BarCentreX(index)));
    canvas.DrawLine(x, float(m_mainPaneY), x, float(m_mainPaneY + m_mainPaneH), line);
    std::string label = Narrow(month_label ? zov::FormatYearMonth(t) : zov::FormatYearMonthDay(t));
    // All runs have the same vertical extent, 0 to 1, so only their horizontal positions can make
    // them collide.
    runs.push_back(zov::canvas::RectF{x, 0, x + Measurer().InkWidth(font, label), 1});
    marks.push_back({x, std::move(label)});
  }
  // Dates closer than their text is wide: the later ones are left out.
  const std::vector<bool> keep = KeepClearRuns(runs);
  // marks and runs were filled together, so keep[n] belongs to marks[n]. A mark whose label is
  // dropped keeps its line.
  for (size_t n = 0; n < marks.size(); ++n) {
    if (keep[n])
      DrawChartText(canvas, marks[n].label, marks[n].x, float(m_mainPaneY + m_mainPaneH + 14), 12,
                    Palette().chartScaleText);
  }
}

// One mark can stand for several records, held as indices into m_exRightsRecords. Their lines are
// gathered first because the box's size and place depend on them.
void CKLineCharts::PaintExRightsBox(Canvas& canvas) {
  if (m_hoverExRights < 0 || m_hoverExRights >= int(m_exRightsMarks.size())) return;
  const auto& mark = m_exRightsMarks[m_hoverExRights];
  if (mark.records.empty()) return;
  std::vector<std::string> lines;
  for (size_t p = 0; p < mark.records.size(); ++p) {
    const int index = mark.records[p];
    // A stale or bad index is passed over. If that leaves no line at all, nothing is drawn.
    if (index < 0 || index >= int(m_exRightsRecords.size())) continue;
    const auto& r = m_exRightsRecords[index];
    // Headings appear only when the mark has several records. The number is the position in the
    // mark, so a record that was passed over leaves a gap in the numbering.
    if (mark.records.size() >= 2) lines.push_back(app::TrFormat("── 第 {} 次除权除息 ──", p + 1));
    lines.push_back(app::TrFormat("除权除息日  {:04d}-{:02d}-{:02d}", r.year, r.month, r.day));
    if (r.songzhuangu > 1e-6) lines.push_back(app::TrFormat("每10股送转  {:.3g} 股", r.songzhuangu));
    if (r.fenhong > 1e-6) lines.push_back(app::TrFormat("每10股派息  {:.3g} 元", r.fenhong));
    if (r.peigu > 1e-6)
      lines.push_back(app::TrFormat("每10股配股  {:.3g} 股 @ {:.2f} 元", r.peigu, r.peigujia));
    // Written as negated comparisons so that a NaN, which fails every comparison, also counts as
    // no data.
    if (!(r.songzhuangu > 1e-6) && !(r.fenhong > 1e-6) && !(r.peigu > 1e-6))
      lines.push_back(app::Tr("（无分红送配数据）"));
  }
  if (lines.empty()) return;
  // At least 150 px, else the widest line plus 8 px on either side. The lines are already
  // translated, so the width fits the language shown.
  int width = 150;
  for (const auto& text : lines)
    width = std::max(width, int(Measurer().Advance(GetChartTypeface(12), text)) + 16);
  const int height = int(lines.size()) * 18 + 16;
  // Above the mark with an 8 px gap by preference, below it when that would pass the pane's top.
  // Three lines make a height of 70, so a mark at 100 puts the box at 22; with the pane starting
  // at 30 it moves below.
  int top = mark.top - height - 8;
  if (top < m_mainPaneY) top = mark.bottom + 8;
  // Centred on the mark, then held inside the pane. The right edge is checked last, so it takes
  // precedence when the box is wider than the pane.
  int left = std::max((mark.left + mark.right) / 2 - width / 2, m_mainPaneX);
  if (left + width > m_mainPaneX + m_mainPaneW) left = m_mainPaneX + m_mainPaneW - width;
  // The shadow, offset by 2 and 3 px, must come before the box that covers most of it.
  canvas.DrawRoundRect(
      RectF{float(left + 2), float(top + 3), float(left + 2 + width), float(top + 3 + height)}, 6,
      Paint::Fill(0x5A000000));
  canvas.DrawRoundRect(RectF{float(left), float(top), float(left + width), float(top + height)}, 6,
                       Paint::Fill(0xEE222226));
  // Inset by half a pixel so that the 1 px stroke, centred on its path, falls on whole pixels.
  canvas.DrawRoundRect(RectF{left + 0.5f, top + 0.5f, left + width - 0.5f, top + height - 0.5f}, 6,
                       Paint::Stroke(0xE6E04834, 1));
  for (size_t k = 0; k < lines.size(); ++k)
    DrawChartText(canvas, lines[k], float(left + 8), float(top + 21 + 18 * int(k)), 12, 0xFFE6E6E6);
}

void CKLineCharts::PaintOrderMarkerBox(Canvas& canvas) {
  if (m_hoverMarker < 0 || m_hoverMarker >= int(m_orderMarkers.size())) return;
  const auto& order = m_orderMarkers[m_hoverMarker];
  // Empty entries and orders in status 5 or 6 get no box.
  if (!order || order->status == 5 || order->status == 6) return;
  // The traded price is preferred, with the order's own price until there is one. The quantity row
  // below follows the same rule.
  const double price = order->trade_price > 0 ? order->trade_price : order->price;
  const int y = PriceToY(price);
  // The offset serves only to find the bar; the time printed in the box is built from the
  // timestamp without it.
  const int bar = BarIndexAtTime(order->timestamp + m_markerTimeOffset);
  // The middle of the bar's body. For bar 12 with bar 10 first, slots of 8, a body of 6 and the
  // pane at 50, x is 2 * 8 + 50 + 3 = 69.
  const int x = int((bar - m_firstVisible) * m_slotWidth + m_mainPaneX + m_bodyWidth * 0.5);
  // Local marker times are the exchange's clock, whatever zone the machine runs in.
  const std::string time = m_markerTimesLocal ? zov::FormatExchangeDateTime(order->timestamp)
                                              : zov::FormatUtcDateTime(order->timestamp);
  int left = std::max(x - 100, m_mainPaneX);
  if (left + 200 > m_mainPaneX + m_mainPaneW) left = m_mainPaneX + m_mainPaneW - 200;
  // The box is 116 px high, so starting 128 above the price leaves a 12 px gap, the same as when
  // it flips below.
  const int top = y - 128 < m_mainPaneY ? y + 12 : y - 128;
  canvas.DrawRect(RectF{float(left), float(top), float(left + 200), float(top + 116)},
                  Paint::Fill(0xE629292D, false));
  // One pixel smaller than the fill on the right and bottom, so the outline lies on the box's last
  // pixels.
  canvas.DrawRect(RectF{float(left), float(top), float(left + 199), float(top + 115)},
                  Paint::Stroke(0xDCC0C0C0, 1, false));
  const std::pair<const char*, std::string> rows[5] = {
      {"时间", time},
      {"开平", order->openclose == "O"   ? app::Tr("开仓")
               : order->openclose == "C" ? app::Tr("平仓")
                                         : "--"},
      {"买卖", app::Tr(order->buysell != 0 ? "卖" : "买")},
      {"价格", fmt::format("{:.2f}", price)},
      {"数量", fmt::format("{}", order->traded_qty > 0 ? order->traded_qty : order->qty)},
  };
  for (int k = 0; k < 5; ++k) {
    DrawChartText(canvas, app::Tr(rows[k].first), float(left + 8), float(top + 22 + 20 * k), 11, 0xFFE0E0E0);
    DrawChartText(canvas, rows[k].second, float(left + 58), float(top + 22 + 20 * k), 11, 0xFFE0E0E0);
  }
}

// Empty until there is a last price above 0. A long position of 2 lots at 100 with multiplier 10
// and a last price of 105 has an exposure of 2000 and a profit of 100, which reads " 100  5.00%".
// A short one has the sign reversed.
std::string CKLineCharts::PositionProfitText(const OrderPriceLine& line, bool is_long) const {
  if (!(m_lastPrice > 0)) return {};
  const double exposure = line.lots * line.price * line.multiplier;
  const double profit =
      (is_long ? m_lastPrice - line.price : line.price - m_lastPrice) * line.lots * line.multiplier;
  // An exposure of practically nothing reads 0% instead of being divided by.
  const double percent = std::fabs(exposure) <= 1e-8 ? 0 : profit / exposure * 100;
  return fmt::format(" {:.0f}  {:.2f}%", profit, percent);
}

void CKLineCharts::PaintPositionLines(Canvas& canvas) {
  const bool light = IsLightMode();
  const auto& p = Palette();
  auto draw = [&](const OrderPriceLine& line, bool is_long) {
    // Lines priced outside the visible range are left out together with their tags.
    if (line.price < m_priceMin || line.price > m_priceMax) return;
    const int y = PriceToY(line.price);
    const double profit =
        (is_long ? m_lastPrice - line.price : line.price - m_lastPrice) * line.lots * line.multiplier;
    // The small tolerance makes a position at break-even count as a gain.
    const bool gain = profit >= -1e-6;
    canvas.DrawLine(float(m_mainPaneX), float(y), float(m_mainPaneX + m_mainPaneW), float(y),
                    Paint::Stroke(is_long ? 0xFFFF5C5C : 0xFF54FFFF, 1, false));
    const std::string position = fmt::format(" {}手{}单 {} ", line.lots, is_long ? "多" : "空", line.price);
    const std::string profit_text = PositionProfitText(line, is_long);
    const auto font = GetChartTypeface(12);
    // Measured at the size of 12 used for drawing, since the second text is placed by the width of
    // the first.
    const float w1 = Measurer().InkWidth(font, position), w2 = Measurer().InkWidth(font, profit_text);
    const float x = float(m_mainPaneX);
    // Long tags hang below their line (y + 2 to y + 22) and short ones stand above it (y - 22 to y
    // - 2), so a long and a short position at one price do not cover each other.
    const float top = float(is_long ? y + 2 : y - 22), base = float(is_long ? y + 16 : y - 6);
    const RectF box{x, top, x + w1 + 10 + w2 + 4, top + 20};
    if (light) {
      canvas.DrawRect(box, Paint::Fill(gain ? 0xFFFFF1F0 : 0xFFEAF6EE));
      canvas.DrawRect(box, Paint::Stroke(gain ? 0xFFFFC9C4 : 0xFFB7E4C7, 1));
    } else {
      canvas.DrawRect(box, Paint::Stroke(0xFF808286, 1, false));
    }
    DrawChartText(canvas, position, x, base, 12, light ? p.text : 0xFFE6E6E6);
    if (!profit_text.empty()) {
      DrawChartText(canvas, profit_text, x + w1 + 10, base, 12,
                    light ? (gain ? p.riseText : p.fallText) : (gain ? 0xFFFF5C5C : 0xFF00FF00));
    }
  };
  for (const auto& line : m_buyOrderLines) draw(line, true);
  for (const auto& line : m_sellOrderLines) draw(line, false);
}

void CKLineCharts::PaintTradeRecords(Canvas& canvas) {
  if (m_tradeRecords.empty() || m_bars.empty()) return;
  // Price per pixel. A flat price range makes it 0, and point_of then yields no visible point.
  const double unit = (m_priceMax - m_priceMin) / std::max(1, m_mainPaneH);
  const int count = int(m_bars.size());
  struct Point {
    bool exists = false, visible = false;
    float x = 0, y = 0;
  };
  auto point_of = [&](int64_t time, double price) {
    Point pt;
    const int b = BarIndexAtTime(time);
    // !(unit > 0) rejects NaN as well as 0, ahead of the division by unit below.
    if (b < 0 || b >= count || !std::isfinite(price) || !(unit > 0)) return pt;
    pt.exists = true;
    pt.x = float(int(m_mainPaneX + (b - m_firstVisible) * m_slotWidth + m_bodyWidth * 0.5));
    // Counted up from the pane's bottom. With prices 100 to 150 over 200 px the unit is 0.25, so
    // 110 lies 40 px above the bottom.
    pt.y = float(m_mainPaneY + m_mainPaneH - int((price - m_priceMin) / unit));
    pt.visible = b >= m_firstVisible && b <= m_lastVisible && price >= m_priceMin && price <= m_priceMax;
    return pt;
  };
  auto disc = [&](const Point& pt, bool buy) {
    if (!pt.visible) return;
    canvas.DrawCircle(pt.x, pt.y, 8, Paint::Fill(buy ? 0xFFC80000 : 0xFF00C800));
    // The letter is centred by its measured width; 4 px down brings its baseline below the disc's
    // centre.
    const std::string letter = buy ? "B" : "S";
    DrawChartText(canvas, letter, pt.x - Measurer().InkWidth(GetChartTypeface(11), letter) / 2, pt.y + 4, 11,
                  0xFFFFFFFF);
  };
  for (const auto& record : m_tradeRecords) {
    if (!record || record->symbol != m_symbolKey) continue;
    const Point entry = point_of(record->openTime, record->openPrice);
    const Point exit = point_of(record->closeTime, record->closePrice);
    const bool long_trade = record->side == 'B';
    // The connecting line needs both ends in view, while each disc below is judged by its own
    // point.
    if (m_showTrades[0] && entry.visible && exit.visible) {
      // The clip ends with this block, so the discs drawn afterwards, 8 px in radius, may reach
      // over the pane's edge.
      zov::canvas::CanvasSaver clip(canvas);
      canvas.ClipRect(RectF{float(m_mainPaneX), float(m_mainPaneY), float(m_mainPaneX + m_mainPaneW),
                            float(m_mainPaneY + m_mainPaneH)});
      canvas.DrawLine(entry.x, entry.y, exit.x, exit.y,
                      Paint::Stroke(long_trade ? 0xFFE64040 : 0xFF3BC85D, 1.5f));
    }
    if (m_showMarkers[0] && m_showTrades[1]) {
      // Closing is the opposite deal to opening: a long trade shows B then S, a short one S then
      // B. Drawn after the record's line, the discs cover its ends.
      disc(entry, long_trade);
      disc(exit, !long_trade);
    }
  }
}

// Turns the dragged range into bar indices and totals, stored in m_rangeBars and m_rangeStats.
// With no bars or a slot width near 0 it returns early and both keep their earlier values.
void CKLineCharts::ComputeRangeStatistics() {
  const int count = int(m_bars.size());
  if (count == 0 || m_slotWidth < 1e-6) return;
  // The drag may run in either direction, so the ends are sorted first.
  const int xl = std::min(m_rangeStartPt.x, m_rangeEndPt.x), xr = std::max(m_rangeStartPt.x, m_rangeEndPt.x);
  // Both ends stay inside the bar list whatever the drag covered.
  int hi = std::clamp(m_firstVisible + int(float(xr - m_mainPaneX) / m_slotWidth), 0, count - 1);
  // Pixels become a bar by whole slots from the first visible one: with bar 100 first, the pane at
  // 50 and slots of 8, x = 74 gives 100 + 24 / 8 = 103.
  int lo = std::clamp(m_firstVisible + int(float(xl - m_mainPaneX) / m_slotWidth), 0, count - 1);
  if (hi < lo) std::swap(hi, lo);
  m_rangeBars = {lo, hi};
  RangeStatistics s;
  s.startTimeText = BarTimeText(m_bars[lo]);
  s.endTimeText = BarTimeText(m_bars[hi]);
  // From the first bar's open to the last bar's close, so the change includes the first bar's own
  // move.
  s.startPrice = m_bars[lo].open;
  s.endPrice = m_bars[hi].close;
  s.highPrice = m_bars[lo].high;
  s.lowPrice = m_bars[lo].low;
  s.barCount = hi - lo + 1;
  int max_bar = lo;
  for (int k = lo; k <= hi; ++k) {
    const auto& b = m_bars[k];
    s.highPrice = std::max(s.highPrice, b.high);
    s.lowPrice = std::min(s.lowPrice, b.low);
    s.totalVolume += b.volume;
    s.totalAmount += b.amount;
    // Each bar adds to exactly one of the three counts, by its own open and close; a difference
    // within 1e-8 counts as flat.
    const double d = b.close - b.open;
    (d > 1e-8 ? s.upCount : d < -1e-8 ? s.downCount : s.flatCount) += 1;
    // The strict comparison keeps the earliest bar when several share the highest volume.
    if (b.volume > s.maxVolume) {
      s.maxVolume = b.volume;
      max_bar = k;
    }
  }
  s.maxVolumeDateText = BarTimeText(m_bars[max_bar]);
  s.change = s.endPrice - s.startPrice;
  // Both percentages are relative to the starting price. From 50 to 55 with a high of 60 and a low
  // of 45, the change is 10% and the amplitude 30%. A start near 0 skips them, as the division
  // would have no meaning.
  if (std::fabs(s.startPrice) > 1e-8) {
    s.changePercent = s.change / s.startPrice * 100;
    s.amplitudePercent = (s.highPrice - s.lowPrice) / s.startPrice * 100;
  }
  if (s.barCount > 0) {
    s.averageVolume = s.totalVolume / s.barCount;
    s.averageAmount = s.totalAmount / s.barCount;
  }
  m_rangeStats = s;
}

void CKLineCharts::PaintRangeSelection(Canvas& canvas) {
  // The corners are sorted so that the rectangle is well formed for a drag in any direction.
  const RectF r{
      float(std::min(m_rangeStartPt.x, m_rangeEndPt.x)), float(std::min(m_rangeStartPt.y, m_rangeEndPt.y)),
      float(std::max(m_rangeStartPt.x, m_rangeEndPt.x)), float(std::max(m_rangeStartPt.y, m_rangeEndPt.y))};
  canvas.DrawRect(r, Paint::Fill(0x2844CEF6, false));
  Paint edge = Paint::Stroke(0xA044CEF6, 1, false);
  edge.SetDash({4, 2});
  canvas.DrawRect(r, edge);
}

// Only formats what ComputeRangeStatistics stored, so that has to run first whenever the range
// changes.
void CKLineCharts::PaintRangeStatistics(Canvas& canvas) {
  const auto& s = m_rangeStats;
  // The row count of 16 is repeated in the height and in the drawing loop below; all three must
  // change together.
  const std::pair<const char*, std::string> rows[16] = {
      {"起始时间", s.startTimeText},
      {"结束时间", s.endTimeText},
      {"起始价", FormatPrice(m_priceFormat, s.startPrice)},
      {"结束价", FormatPrice(m_priceFormat, s.endPrice)},
      {"最高价", FormatPrice(m_priceFormat, s.highPrice)},
      {"最低价", FormatPrice(m_priceFormat, s.lowPrice)},
      {"涨跌额", FormatPrice(m_priceFormat, s.change)},
      {"涨跌幅", fmt::format("{:.2f}%", s.changePercent)},
      {"振幅", fmt::format("{:.2f}%", s.amplitudePercent)},
      {"总成交量", fmt::format("{}", s.totalVolume)},
      {"均成交量", fmt::format("{}", s.averageVolume)},
      {"最大量", fmt::format("{}  {}", s.maxVolume, s.maxVolumeDateText)},
      {"总成交额", fmt::format("{:.0f}", s.totalAmount)},
      {"均成交额", fmt::format("{:.0f}", s.averageAmount)},
      {"阳/阴/平", fmt::format("{}/{}/{}", s.upCount, s.downCount, s.flatCount)},
      {"K线数", fmt::format("{}", s.barCount)},
  };
  const int w = 240, h = 16 * 22 + 8;
  const int right = m_ctrlRect.x + m_ctrlRect.w, bottom = m_ctrlRect.y + m_ctrlRect.h;
  // To the right of the selection with an 8 px gap, else to its left, where 248 is the width plus
  // that gap. With the control ending at 800 and a selection from 500 to 600, 608 + 240 passes
  // 796, so the box goes to 252.
  int left = std::max(m_rangeStartPt.x, m_rangeEndPt.x) + 8;
  if (right - 4 < left + w) left = std::min(m_rangeStartPt.x, m_rangeEndPt.x) - 248;
  int top = std::min(m_rangeStartPt.y, m_rangeEndPt.y);
  // Pushed up from the bottom first, then held 2 px below the control's top. The top limit comes
  // last, so a control too low for the box still shows its first rows.
  if (bottom - 4 < top + h) top = bottom - h - 4;
  top = std::max(top, m_ctrlRect.y + 2);
  const bool light = IsLightMode();
  const RectF box{float(left), float(top), float(left + w), float(top + h)};
  canvas.DrawRoundRect(box, 6, Paint::Fill(light ? 0xF8FFFFFF : 0xDC1E1E24));
  canvas.DrawRoundRect(box, 6, Paint::Stroke(light ? 0xFFE2E5EA : 0xB444CEF6, 1));
  for (int k = 0; k < 16; ++k) {
    // The last baseline is at 20 + 22 * 15 = 350, inside the height of 360.
    const float y = float(top + 20 + 22 * k);
    DrawChartText(canvas, app::Tr(rows[k].first), float(left + 10), y, 12, light ? 0xFF6B7280 : 0xFF9AA0A8);
    DrawChartText(canvas, rows[k].second, float(left + 90), y, 12, light ? 0xFF2C2C2C : 0xFFE6E6E6);
  }
}

}  // namespace quorvel::chart
