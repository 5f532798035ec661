/*
 * Writes a plain-text snapshot of a chart to a stream, one record per line, with most lines
 * opening with a record name followed by key=value fields. The public entry point runs five
 * writers in a fixed order: layout, bars, series, order and chan marks, then patterns. Layout
 * describes the chart as it stands, while the other four also receive a bar range whose two ends
 * are both inclusive. The writers hold the chart by const reference and keep no state between
 * calls, so the chart must already be laid out and calculated when the dump is taken.
 */
#include "chart/chart_dump.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvel::chart {
namespace {

// A label paired with a borrowed pointer to a vector inside the chart. The pointer is good while
// the chart lives and its series stay in place, which is why these are built and used within a
// single WriteSeries call.
struct NamedSeries {
  const char* name;
  const std::vector<double>* values;
};

// Bar indexes with both ends included, so {20, 40} covers 21 bars.
struct Range {
  int first, last;
};
// For the range {20, 40}, bars 20 and 40 pass and 41 does not. If last is below first, no bar
// passes.
bool InView(const Range& r, int bar) {
  return bar >= r.first && bar <= r.last;
}

// The layout, the view, the scales and the parameters.
void WriteLayout(const CKLineCharts& c, std::ostream& out) {
  out << fmt::format("control x={} y={} w={} h={}\n", c.m_ctrlRect.x, c.m_ctrlRect.y, c.m_ctrlRect.w,
                     c.m_ctrlRect.h);
  out << fmt::format("main_pane x={} y={} w={} h={}\n", c.m_mainPaneX, c.m_mainPaneY, c.m_mainPaneW,
                     c.m_mainPaneH);
  // Codes and rectangles are matched by index. Stopping at the shorter list keeps both lookups in
  // bounds when the two differ in length.
  for (size_t idx = 0; idx < c.m_subPaneRects.size() && idx < c.m_subPaneList.size(); ++idx) {
    const auto& r = c.m_subPaneRects[idx];
    // The code is printed in hexadecimal, so 26 appears as 0x1a, while the coordinates stay
    // decimal.
    out << fmt::format("sub_pane code=0x{:x} x={} y={} w={} h={}\n", c.m_subPaneList[idx], r.x, r.y, r.w,
                       r.h);
  }
  // These are the chart's own visible bounds, not the range the caller asked for. A dump of bars 0
  // to 10 can still say first=50 here.
  out << fmt::format("visible first={} last={} slots={} count={}\n", c.m_firstVisible, c.m_lastVisible,
                     c.m_visibleBars, c.m_bars.size());
  out << fmt::format("zoom level={} slot={} body={}\n", c.m_zoomLevel, c.m_slotWidth, c.m_bodyWidth);
  out << fmt::format("selection period={} main=0x{:x} sub=0x{:x}\n", c.GetPeriodCode(), c.m_mainOverlays,
                     c.m_subIndicators);
  // The maximum comes first in each pair, because the loop below prints first as max and second as
  // min. Delta takes slots 0 and 1 of m_deltaRange, and cumulative delta takes slots 2 and 3.
  // Volume and trade count are cast to double to fit the pair, and their minimum is a fixed 0.0
  // instead of a chart member.
  const std::pair<const char*, std::pair<double, double>> scales[] = {
      {"price", {c.m_priceMax, c.m_priceMin}},
      {"macd", {c.m_macdMax, c.m_macdMin}},
      {"kdj", {c.m_kdjMax, c.m_kdjMin}},
      {"rsi", {c.m_rsiMax, c.m_rsiMin}},
      {"obv", {c.m_obvMax, c.m_obvMin}},
      {"cci", {c.m_cciMax, c.m_cciMin}},
      {"atr", {c.m_atrMax, c.m_atrMin}},
      {"adx", {c.m_adxMax, c.m_adxMin}},
      {"skdj", {c.m_skdjMax, c.m_skdjMin}},
      {"wr", {c.m_wrMax, c.m_wrMin}},
      {"hmm", {c.m_hmmMax, c.m_hmmMin}},
      {"delta", {c.m_deltaRange[0], c.m_deltaRange[1]}},
      {"cum_delta", {c.m_deltaRange[2], c.m_deltaRange[3]}},
      {"volume", {static_cast<double>(c.m_volumeMax), 0.0}},
      {"trade_count", {static_cast<double>(c.m_tradeCountMax), 0.0}},
  };
  for (const auto& [name, range] : scales)
    out << fmt::format("scale {} max={} min={}\n", name, range.first, range.second);
  out << "params ma=" << FormatChartMaParams(c.m_maParams) << "\n";
  out << "params sub=" << FormatChartSubIndicatorParams(c.m_subParams) << "\n";
  out << "params formula=" << FormatIndicatorFormulaParams(c.m_formulaParams) << "\n";
}

// Each bar in view with where its candle lands.
void WriteBars(const CKLineCharts& c, std::ostream& out, int first, int last) {
  // Clamps the request to the loaded bars: with 100 bars, a range of -5 to 500 writes 0 to 99, and
  // an empty chart writes nothing. The size is cast to int so that the comparison stays signed.
  for (int idx = std::max(0, first); idx <= last && idx < static_cast<int>(c.m_bars.size()); ++idx) {
    const KLineBar& b = c.m_bars[idx];
    // Taking the larger of open and close makes this the upper price edge of the body whichever
    // way the bar moved. With open 12 and close 10, top comes from 12 and bottom from 10. Equal
    // prices give the same coordinate twice.
    const int top = c.PriceToY(std::max(b.open, b.close));
    const int bottom = c.PriceToY(std::min(b.open, b.close));
    // The x positions are cut to whole numbers by the casts, so 103.7 prints as 103. Prices go
    // through fmt unrounded.
    out << fmt::format(
        "bar idx={} time={} open={} high={} low={} close={} volume={} buy={} sell={} trades={} x={} "
        "centre={} "
        "body_top={} body_bottom={} kind={}\n",
        idx, b.time, b.open, b.high, b.low, b.close, b.volume, b.buyVolume, b.sellVolume, b.tradeCount,
        static_cast<int>(c.BarX(idx)), static_cast<int>(c.BarCentreX(idx)), top, bottom, CandleKind(b));
  }
}

// Every indicator line that has values, over the bars in view.
void WriteSeries(const CKLineCharts& c, std::ostream& out, int first, int last) {
  // Holds addresses, so no series is copied. The order of insertion is the order of lines in the
  // output.
  std::vector<NamedSeries> series;
  static const char* kMaNames[] = {"ma1", "ma2", "ma3", "ma4", "ma5", "ma6", "ma7", "ma8"};
  // The bound of 8 has to agree with both the name table and m_maSeries; changing one means
  // changing the others.
  for (int line = 0; line < 8; ++line) series.push_back({kMaNames[line], &c.m_maSeries[line]});
  // The index picks the line within a grouped indicator: m_macdSeries[2] is the histogram and
  // m_hmmProbSeries[3] the spread. A label put against the wrong index would still compile and
  // give a wrong dump.
  series.insert(series.end(), {{"ema5", &c.m_emaSeries5},
                               {"ema6", &c.m_emaSeries6},
                               {"boll_mid", &c.m_bollMid},
                               {"boll_upper", &c.m_bollUpper},
                               {"boll_lower", &c.m_bollLower},
                               {"sar", &c.m_sarSeries},
                               {"macd_dif", &c.m_macdSeries[0]},
                               {"macd_dea", &c.m_macdSeries[1]},
                               {"macd_hist", &c.m_macdSeries[2]},
                               {"kdj_k", &c.m_kdjSeries[0]},
                               {"kdj_d", &c.m_kdjSeries[1]},
                               {"kdj_j", &c.m_kdjSeries[2]},
                               {"rsi", &c.m_rsiSeries},
                               {"obv", &c.m_obvSeries},
                               {"obv_ma", &c.m_obvMaSeries},
                               {"cci", &c.m_cciSeries},
                               {"atr", &c.m_atrAvgSeries},
                               {"true_range", &c.m_trueRangeSeries},
                               {"adx", &c.m_adxSeries},
                               {"adx_signal", &c.m_adxSignalSeries},
                               {"skdj_k", &c.m_skdjSeries[0]},
                               {"skdj_d", &c.m_skdjSeries[1]},
                               {"skdj_j", &c.m_skdjSeries[2]},
                               {"wr", &c.m_wrSeries},
                               {"hmm_bull", &c.m_hmmProbSeries[0]},
                               {"hmm_sideways", &c.m_hmmProbSeries[1]},
                               {"hmm_bear", &c.m_hmmProbSeries[2]},
                               {"hmm_spread", &c.m_hmmProbSeries[3]},
                               {"delta", &c.m_deltaSeries[0]},
                               {"cum_delta", &c.m_deltaSeries[1]},
                               {"volume_ma", &c.m_volumeMa},
                               {"chan_high34", &c.m_chanHigh34},
                               {"chan_low34", &c.m_chanLow34},
                               {"chan_high55", &c.m_chanHigh55},
                               {"chan_low55", &c.m_chanLow55}});
  static const char* kGmmaNames[] = {"gmma3",  "gmma5",  "gmma8",  "gmma10", "gmma12", "gmma15",
                                     "gmma30", "gmma35", "gmma40", "gmma45", "gmma50", "gmma60"};
  for (int line = 0; line < 12; ++line) series.push_back({kGmmaNames[line], &c.m_gmmaSeries[line]});
  static const char* kTurtleNames[] = {"turtle21_upper", "turtle21_lower", "turtle34_upper",
                                       "turtle34_lower", "turtle55_upper", "turtle55_lower"};
  for (int line = 0; line < 6; ++line) series.push_back({kTurtleNames[line], &c.m_turtleSeries[line]});
  for (const auto& s : series) {
    // An empty series gets no line at all. One that has values but ends before the range still
    // gets its name, with nothing after it.
    if (s.values->empty()) continue;
    out << "series " << s.name;
    // The limit is the length of this series, which may differ from the bar count. Values carry no
    // index, so a reader counts from max(0, first): with first at 20, the third value belongs to
    // bar 22.
    for (int idx = std::max(0, first); idx <= last && idx < static_cast<int>(s.values->size()); ++idx) {
      // Formatting with fmt gives the shortest text that reads back as the same double. Streaming
      // the double directly would apply the stream's precision, six significant digits by default.
      out << ' ' << fmt::format("{}", (*s.values)[idx]);
    }
    out << '\n';
  }
}

// Order markers and the chan drawings in view.
void WriteOrderAndChanMarks(const CKLineCharts& c, std::ostream& out, int first, int last) {
  const Range view{first, last};
  for (size_t n = 0; n < c.m_orderMarkers.size() && n < c.m_orderMarkerBars.size(); ++n) {
    const int bar = c.m_orderMarkerBars[n];
    // Skips null markers and bar numbers outside the loaded bars. Both tests must come before the
    // print, which dereferences the marker and indexes m_bars.
    if (!c.m_orderMarkers[n] || bar < 0 || bar >= static_cast<int>(c.m_bars.size())) continue;
    out << fmt::format("order_marker idx={} order_time={} bar={} bar_time={} centre={}\n", n,
                       c.m_orderMarkers[n]->timestamp, bar, c.m_bars[bar].time,
                       static_cast<int>(c.BarCentreX(bar)));
  }
  for (const auto& d : c.m_rsiDivergences) {
    // The end bar alone decides. For a view of 20 to 40, a divergence from 5 to 25 is written and
    // one from 35 to 45 is not.
    if (InView(view, d.toBar))
      out << fmt::format("rsi_divergence from={} to={} bearish={}\n", d.fromBar, d.toBar, d.bearish);
  }
  for (const auto& s : c.m_chanStrokes) {
    // Either end in view is enough, so a stroke from 10 to 25 is written for a view of 20 to 40.
    if (InView(view, s.start.barIndex) || InView(view, s.end.barIndex)) {
      out << fmt::format("chan_stroke from={} from_price={} to={} to_price={}\n", s.start.barIndex,
                         s.start.price, s.end.barIndex, s.end.price);
    }
  }
  for (const auto& p : c.m_chanPivots) {
    // An overlap test instead of an end-point test, so a pivot that surrounds the view also
    // counts. For a view of 20 to 40, a pivot from 10 to 90 passes because 90 >= 20 and 10 <= 40.
    if (p.endBar >= first && p.startBar <= last) {
      out << fmt::format("chan_pivot start={} end={} upper={} lower={}\n", p.startBar, p.endBar, p.upper,
                         p.lower);
    }
  }
  for (const auto& s : c.m_chanSignals) {
    if (InView(view, s.barIndex))
      out << fmt::format("chan_signal kind={} bar={} price={}\n", s.kind, s.barIndex, s.price);
  }
  for (const auto& t : c.m_chanTrendSegments) {
    // Same overlap rule as the pivots; it relies on startBar not being after endBar.
    if (t.endBar >= first && t.startBar <= last) {
      out << fmt::format("chan_trend start={} end={} rising={}\n", t.startBar, t.endBar, t.rising);
    }
  }
}

// Fibonacci extremes, swings, channels, the box and the 1-2-3 and 2B patterns in view.
void WritePatternMarks(const CKLineCharts& c, std::ostream& out, int first, int last) {
  const Range view{first, last};
  for (const auto& f : c.m_fibExtremes) {
    if (InView(view, f.barIndex)) {
      out << fmt::format("fib_extreme bar={} period={} high={} price={}\n", f.barIndex, f.period, f.isHigh,
                         f.price);
    }
  }
  for (const auto* list : {&c.m_waveSwingPoints, &c.m_waveSwingPoints55}) {
    // Comparing addresses tells which list is being walked, so the first is labelled 34 and the
    // second 55.
    const int window = list == &c.m_waveSwingPoints ? 34 : 55;
    for (const auto& p : *list) {
      if (InView(view, p.barIndex)) {
        out << fmt::format("swing window={} bar={} price={} high={}\n", window, p.barIndex, p.price,
                           p.isHigh);
      }
    }
  }
  for (const auto* ch : {&c.m_upTrendChannel, &c.m_downTrendChannel}) {
    // The found flag decides whether a channel is written. Breakouts are reduced to their count.
    if (!ch->found) continue;
    out << fmt::format(
        "trend_channel direction={} start={} end={} slope={} intercept={} offset={} r2={} breakouts={}\n",
        ch->direction, ch->startBar, ch->endBar, ch->slope, ch->intercept, ch->upperOffset, ch->rSquared,
        ch->breakouts.size());
  }
  if (c.m_oscBox.found) {
    const auto& b = c.m_oscBox;
    out << fmt::format("osc_box start={} end={} upper={} lower={} score={} breakout={} breakout_bar={}\n",
                       b.startBar, b.endBar, b.upper, b.lower, b.score, b.breakoutDirection, b.breakoutBar);
  }
  for (const auto& p : c.m_rule123Patterns) {
    // Point 3 places the pattern; its trend start, trend end and break bars may lie outside the
    // view and are still printed.
    if (InView(view, p.point3.bar)) {
      out << fmt::format("rule123 kind={} start={} end={} break={} point3={} signal={}\n", p.kind,
                         p.trendStart.bar, p.trendEnd.bar, p.trendBreak.bar, p.point3.bar, p.signal.bar);
    }
  }
  for (const auto& p : c.m_rule2BPatterns) {
    // The second bar places a 2B pattern, in the same way as point 3 above.
    if (InView(view, p.secondBar)) {
      out << fmt::format("rule2b kind={} first={} second={} signal={}\n", p.kind, p.firstBar, p.secondBar,
                         p.signalBar);
    }
  }
}

}  // namespace

// Both comparisons are strict, so equal open and close give "flat", whatever the high and low. The
// result is a string literal that the caller must not free.
const char* CandleKind(const KLineBar& bar) {
  if (bar.close > bar.open) return "rise";
  if (bar.close < bar.open) return "fall";
  return "flat";
}

// Uses the chart's current visible bounds as the range, then hands over to the overload below.
void WriteChartDump(const CKLineCharts& chart, std::ostream& out) {
  WriteChartDump(chart, out, chart.m_firstVisible, chart.m_lastVisible);
}

// The range need not fit the loaded bars, since the loops that index by it clamp it first. The
// call order fixes the order of sections in the output.
void WriteChartDump(const CKLineCharts& c, std::ostream& out, int first, int last) {
  WriteLayout(c, out);
  WriteBars(c, out, first, last);
  WriteSeries(c, out, first, last);
  WriteOrderAndChanMarks(c, out, first, last);
  WritePatternMarks(c, out, first, last);
}

}  // namespace quorvel::chart
