// RecalcIndicators and the per-indicator computations of the overlays and
// sub-panes. Where the maths is the library's (EMA, rolling extremes, KDJ,
// regimes) its kernels run; RSI, ATR, SAR, ADX keep the chart's own rules.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>

#include "bar_columns.h"
#include "chart/kline_charts.h"
#include "indicators/gaussian_hmm.h"
#include "indicators/hmm_regime_model.h"
#include "indicators/indicator_kernels.h"
#include "series/flat_window.h"

namespace quorvel::chart {
namespace {

// The limit is inclusive: 8000 bars still get the heavy analyses, 8001 do not.
constexpr int kHeavyBarLimit = 8000;

// Keeps a configured period usable: 0 becomes the fallback, and 20000 becomes 9999.
int LinePeriod(int32_t period, int32_t fallback) {
  if (period < 1) return fallback;
  return std::min(period, 9999);
}

// Running extremes of a pane's lines, skipping bars where any is not finite.
void TakeFiniteRange(double a, double b, double c, double& max, double& min) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;
  max = std::max({max, a, b, c});
  min = std::min({min, a, b, c});
}

}  // namespace

// Writes a simple moving average into out. In a last-bar run it redoes just the last value,
// provided the carry was made for the same bar count and period; otherwise it computes the whole
// line and refills the carry.
void ChartIndicators::AssignSma(std::vector<double>& out, int period, ChartTickCarry::Sma& carry) {
  const size_t count = m_closes.size();
  if (m_lastBarOnly && carry.bars == count && carry.period == period && out.size() == count) {
    // The running sum's own steps from its value at the bar before the last.
    const size_t last = count - 1;
    double sum = carry.sum + m_closes[last];
    // carry.sum still includes the value that leaves the window. With 100 closes and period 5 it
    // covers 94 to 98; adding 99 and taking off 94 leaves 95 to 99. The carry itself is not
    // changed, so the next tick starts from the same sum.
    if (last >= static_cast<size_t>(period)) sum -= m_closes[last - period];
    out[last] = sum / period;
    return;
  }
  carry = ChartTickCarry::Sma();
  double sum = 0;
  out = ComputeChartSma(m_closes, period, &sum);
  // Stored just when the period fits the series, so the step above can rely on having a full
  // window.
  if (period >= 1 && count >= 2 && static_cast<size_t>(period) <= count) carry = {count, period, sum};
}

// The step starts from the value before the last one, not from the last value itself, so many
// ticks into the same bar don't build on each other. It needs out to hold an EMA of the same input
// and period already.
void ChartIndicators::AssignEma(std::vector<double>& out, const std::vector<double>& input,
                                int period) const {
  if (m_lastBarOnly && period >= 1 && out.size() == input.size() && out.size() >= 2) {
    out.back() = ChartEmaStep(out[out.size() - 2], input.back(), period);
    return;
  }
  out = ComputeChartEma(input, period);
}

// The library kernel's own step, so the value is the one a full run gives.
double ChartEmaStep(double previous, double value, int period) {
  // For period 12 alpha is 2/13, so a previous value of 100 and a new one of 113 give 102.
  // Widening to 64 bits before adding 1 keeps the largest int period from overflowing.
  const double alpha = 2.0 / static_cast<double>(static_cast<int64_t>(period) + 1);
  return alpha * value + (1.0 - alpha) * previous;
}

std::vector<double> ComputeChartEma(const std::vector<double>& series, int period) {
  if (series.empty()) return {};
  if (period >= 1) return indicators::ComputeEma(series, period);
  std::vector<double> out(series.size());
  const double alpha = 2.0 / (period + 1.0);
  out[0] = series[0];
  for (size_t idx = 1; idx < series.size(); ++idx)
    out[idx] = out[idx - 1] + (series[idx] - out[idx - 1]) * alpha;
  return out;
}

// Entries before the first full window stay 0, and so does the whole line when the period is below
// 1 or longer than the series; sum_before_last is not written in that case.
std::vector<double> ComputeChartSma(const std::vector<double>& series, int period, double* sum_before_last) {
  std::vector<double> out(series.size(), 0.0);
  if (period < 1 || static_cast<size_t>(period) > series.size()) return out;
  double sum = 0;
  for (size_t idx = 0; idx < series.size(); ++idx) {
    // Taken before the last value is added, which is the state a tick has to step from. For 1, 2,
    // 3, 4 and period 3 the averages are 0, 0, 2, 3 and this sum is 6.
    if (sum_before_last != nullptr && idx + 1 == series.size()) *sum_before_last = sum;
    sum += series[idx];
    if (idx >= static_cast<size_t>(period)) sum -= series[idx - period];
    if (idx + 1 >= static_cast<size_t>(period)) out[idx] = sum / period;
  }
  return out;
}

// Highest high and lowest low of the last period bars, the current one included. Entries before
// index period - 1 stay 0, as does everything when there are too few bars.
void ComputePriceChannel(const std::vector<KLineBar>& bars, int period, std::vector<double>& upper,
                         std::vector<double>& lower) {
  upper.assign(bars.size(), 0.0);
  lower.assign(bars.size(), 0.0);
  if (period < 1 || bars.size() < static_cast<size_t>(period)) return;
  std::vector<double> highs, lows;
  detail::HighLowColumns(bars, highs, lows);
  const auto hh = indicators::RollingHighest(highs, period);
  const auto ll = indicators::RollingLowest(lows, period);
  for (size_t idx = period - 1; idx < bars.size(); ++idx) {
    upper[idx] = hh[idx];
    lower[idx] = ll[idx];
  }
}

// A channel value reads the highs and lows of its own window alone: a tick
// changes only the last one, and only when it moves the last bar's range.
void ChartIndicators::ComputeTurtleChannels() {
  const int periods[] = {21, 34, 55};
  const size_t count = m_bars.size();
  // Requires the channels to have been computed for this same bar count, since a new bar shifts
  // the windows and adds an entry.
  const bool last_only =
      m_lastBarOnly && m_tickCarry.turtleBars == count && m_highs.size() == count && m_lows.size() == count;
  for (int pair = 0; pair < 3; ++pair) {
    const int period = periods[pair];
    auto& upper = m_turtleSeries[pair * 2];
    // The six series alternate: an even index is an upper line, and the odd one after it is its
    // lower line.
    auto& lower = m_turtleSeries[pair * 2 + 1];
    if (!last_only || count < static_cast<size_t>(period)) {
      ComputePriceChannel(m_bars, period, upper, lower);
      continue;
    }
    if (!m_lastBarRangeMoved) continue;
    // The last window alone: with 100 bars and period 21 it covers indices 79 to 99.
    const size_t from = count - static_cast<size_t>(period);
    upper.back() = indicators::WindowHighest(std::span<const double>(m_highs.data() + from, period));
    lower.back() = indicators::WindowLowest(std::span<const double>(m_lows.data() + from, period));
  }
  m_tickCarry.turtleBars = count;
}

// Both conditions are needed: the switch must be off and the bar list within the limit.
bool ChartIndicators::HeavyAnalysesAllowed() const {
  return !m_heavyAnalysesOff && m_bars.size() <= static_cast<size_t>(kHeavyBarLimit);
}

void ChartIndicators::ClearStructureResults() {
  m_chanMergedBars.clear();
  m_chanFractals.clear();
  m_chanStrokes.clear();
  m_chanPivots.clear();
  m_chanTrendSegments.clear();
  m_chanSignals.clear();
  m_fibExtremes.clear();
  m_chanHigh34.clear();
  m_chanLow34.clear();
  m_chanHigh55.clear();
  m_chanLow55.clear();
  m_waveSwingPoints.clear();
  m_waveSwingPoints55.clear();
  m_upTrendChannel = ChartTrendChannel();
  m_downTrendChannel = ChartTrendChannel();
  m_oscBox = ChartOscBox();
}

// Fills the average lines from the period's fixed table, then lets the chosen overlays write over
// them. EMA, MA and MA2 share m_maSeries and run in that order, so where several are on the last
// one's values remain.
void ChartIndicators::RecalcMovingAverages(bool heavy) {
  (void)heavy;
  struct Row {
    int line;
    int period;
  };
  auto ema_rows = [&](std::initializer_list<Row> rows) {
    for (const auto& row : rows) AssignEma(m_maSeries[row.line - 1], m_closes, row.period);
  };
  switch (m_periodIndex) {
    case 0:
      ema_rows({{1, 12}, {2, 24}, {3, 36}, {4, 60}});
      break;
    case 1:
    case 11:
    case 12:
    case 13:
      ema_rows({{1, 12}, {2, 24}, {3, 36}, {4, 60}, {5, 6}, {6, 12}, {7, 18}, {8, 30}});
      break;
    case 2:
      ema_rows({{5, 4}, {6, 8}, {7, 12}, {8, 20}, {1, 16}, {2, 32}, {3, 48}, {4, 80}});
      break;
    case 3:
      ema_rows({{1, 40}, {2, 80}, {3, 120}, {4, 200}, {7, 24}});
      break;
    case 4:
      ema_rows({{1, 20}, {2, 40}, {3, 60}, {4, 100}, {7, 12}});
      break;
    case 5:
      ema_rows({{1, 40}, {2, 80}, {3, 120}, {4, 200}});
      break;
    case 6:
      ema_rows({{1, 20}, {2, 40}, {3, 60}, {4, 100}});
      break;
    case 7:
      ema_rows({{1, 5}, {2, 10}, {3, 20}, {4, 60}});
      break;
    case 10:
      ema_rows({{1, 10}, {2, 20}, {3, 30}, {4, 50}});
      break;
    default: {
      // The EMA overlay replaces these lines, and a tick steps its last value
      // from the line's own previous one, which must then be an EMA too.
      if (m_mainOverlays & kOverlayEma) break;
      const int periods[] = {5, 10, 20, 60};
      // The fixed table, MA and MA2 use carry slots from 0, 8 and 16. Keeping them apart matters
      // because they may write the same line with different periods, and a shared slot would lose
      // the sum the others step from.
      for (int line = 0; line < 4; ++line) AssignSma(m_maSeries[line], periods[line], m_tickCarry.sma[line]);
    }
  }
  const uint32_t ov = m_mainOverlays;
  if (ov & kOverlayEma) {
    constexpr int kDefaults[] = {12, 24, 36, 60, 144, 240};
    for (int line = 0; line < 4; ++line) {
      AssignEma(m_maSeries[line], m_closes, LinePeriod(m_maParams.emaLines[line].period, kDefaults[line]));
    }
    AssignEma(m_emaSeries5, m_closes, LinePeriod(m_maParams.emaLines[4].period, kDefaults[4]));
    AssignEma(m_emaSeries6, m_closes, LinePeriod(m_maParams.emaLines[5].period, kDefaults[5]));
  } else {
    // Without the overlay these two lines are emptied, so no values of an earlier setting remain.
    m_emaSeries5.clear();
    m_emaSeries6.clear();
  }
  if (ov & kOverlayMa) {
    constexpr int kDefaults[] = {5, 10, 20, 60};
    for (int line = 0; line < 4; ++line) {
      AssignSma(m_maSeries[line], LinePeriod(m_maParams.maLines[line].period, kDefaults[line]),
                m_tickCarry.sma[8 + line]);
    }
    if ((ov & (0x1 | 0x2 | 0x4 | 0x40)) == 0) {
      for (int line = 4; line < 8; ++line) m_maSeries[line].clear();
    }
  }
  if (ov & kOverlayMa2) {
    constexpr int kDefaults[] = {5, 10, 20, 60, 120, 240};
    for (int line = 0; line < 6; ++line) {
      AssignSma(m_maSeries[line], LinePeriod(m_maParams.ma2Lines[line].period, kDefaults[line]),
                m_tickCarry.sma[16 + line]);
    }
  }
  if (ov & kOverlayBoll) {
    // A period of zero or less becomes 20, and the band width is held between 0.1 and 10
    // deviations.
    ComputeBoll(LinePeriod(m_maParams.bollPeriod <= 0 ? 20 : m_maParams.bollPeriod, 20),
                std::clamp(m_maParams.bollWidth, 0.1, 10.0));
  }
}

void ChartIndicators::RecalcIndicators() {
  RecalcIndicators(false);
}

// Recomputes the overlays and sub-panes that are switched on. Passing true is a promise that
// nothing but the last bar has changed since the previous run; methods then step their last value
// from m_tickCarry where the carry still matches, and do the full computation where it does not.
void ChartIndicators::RecalcIndicators(bool last_bar_only) {
  if (m_bars.empty()) return;
  m_lastBarOnly = last_bar_only;
  // A full run may follow a change to any bar: nothing carried from before it holds.
  if (!last_bar_only) m_tickCarry = ChartTickCarry();
  const bool heavy = HeavyAnalysesAllowed();
  RecalcMovingAverages(heavy);
  const uint32_t ov = m_mainOverlays;
  // Structures read from highs and lows alone stand while a tick stays inside the last bar's range.
  const bool range_kept = m_lastBarOnly && !m_lastBarRangeMoved;
  if (heavy) {
    if (ov & kOverlayChan) ComputeChanAnalysis(range_kept && m_chanHigh34.size() == m_bars.size());
    // An empty swing list is not taken as a kept result: it may mean the swings were never
    // computed, so they are computed again.
    const bool swings_kept = range_kept && !m_waveSwingPoints.empty();
    if ((ov & (kOverlayWave | kOverlayTrendChannel)) && !swings_kept) ComputeWaveSwings();
    if (ov & kOverlayTrendChannel) FindTrendChannels();
    if (ov & kOverlayOscBox) {
      FindOscillationBox();
    } else {
      m_tickCarry.box = ChartTickCarry::Box();
    }
  } else {
    // The box carry is dropped along with the results, so a later pass can't continue from a box
    // found on another bar list.
    m_tickCarry.box = ChartTickCarry::Box();
    // Results of an earlier, smaller bar list would be drawn over bars they no longer describe.
    ClearStructureResults();
  }
  // A pass that skips an overlay leaves its carry behind the bars.
  if (ov & kOverlayRule123) {
    DetectRule123And2B();
  } else {
    m_tickCarry.rules.bars = 0;
  }
  if (ov & kOverlaySar) ComputeSar(0.02, 0.2);
  if (ov & kOverlayTurtle) {
    ComputeTurtleChannels();
  } else {
    m_tickCarry.turtleBars = 0;
  }
  if (ov & kOverlayGmma) {
    const int periods[] = {3, 5, 8, 10, 12, 15, 30, 35, 40, 45, 50, 60};
    for (int line = 0; line < 12; ++line) AssignEma(m_gmmaSeries[line], m_closes, periods[line]);
  }
  RecalcSubPanes();
  // Cleared at the end so that a compute method called outside this run takes its full path.
  m_lastBarOnly = false;
}

// Runs the switched-on panes with the current parameters. Panes are independent of each other, but
// those scaled to the visible bars use the range as it stands at this moment.
void ChartIndicators::RecalcSubPanes() {
  const uint32_t sub = m_subIndicators;
  const auto& p = m_subParams;
  if (sub & kSubMacd) ComputeMacdPane();
  if (sub & kSubRsi) ComputeRsi(p.rsiPeriod);
  if (sub & kSubKdj) ComputeKdjPane();
  if (sub & kSubObv) ComputeObv();
  if (sub & kSubCci) ComputeCci(p.cciPeriod);
  if (sub & kSubTcnt) ComputeTradeCountMax();
  if (sub & kSubDelta) ComputeDelta();
  if (sub & kSubAtr) ComputeAtr(p.atrPeriod);
  if (sub & kSubAdx) ComputeAdx(p.adxPeriod);
  if (sub & kSubSkdj) ComputeSkdj(p.skdjN, p.skdjM1, p.skdjM2, p.skdjSlow);
  if (sub & kSubWr) ComputeWr(p.wrPeriod);
  if (sub & kSubHmm) {
    // ComputeHmmLastBar returns false when its series don't match the bar count; the full
    // computation then rebuilds them.
    if (!m_lastBarOnly || !ComputeHmmLastBar(p.hmmStates, p.hmmWindow, p.hmmIterations)) {
      ComputeHmm(p.hmmStates, p.hmmWindow, p.hmmIterations);
    }
  }
  if (sub & kSubVol) ComputeVolumeAverage();
}

// Average volume over 20 bars, then the pane's scale. The first 19 entries stay 0, so with fewer
// than 20 bars a tick has no average to update.
void ChartIndicators::ComputeVolumeAverage() {
  m_volumeMax = 0;
  if (m_volumes.empty()) return;
  const size_t count = m_volumes.size();
  if (m_lastBarOnly && m_volumeMa.size() == count) {
    // Whole-number sums: the last window's own sum is the running one's.
    if (count >= 20) {
      int64_t sum = 0;
      for (size_t idx = count - 20; idx < count; ++idx) sum += m_volumes[idx];
      m_volumeMa[count - 1] = static_cast<double>(sum) / 20.0;
    }
  } else {
    m_volumeMa.assign(count, 0.0);
    int64_t sum = 0;
    for (size_t idx = 0; idx < count; ++idx) {
      sum += m_volumes[idx];
      // At index 20 the sum holds 21 volumes; taking off the one at index 0 leaves those from 1 to
      // 20.
      if (idx >= 20) sum -= m_volumes[idx - 20];
      if (idx >= 19) m_volumeMa[idx] = static_cast<double>(sum) / 20.0;
    }
  }
  UpdateVolumeScale();
}

// Recomputes just the pane's maximum over the visible bars. It stands apart from the averages so
// that a tick can rescale after RecalcLayout without summing again.
void ChartIndicators::UpdateVolumeScale() {
  m_volumeMax = 0;
  const int count = static_cast<int>(std::min(m_volumes.size(), m_volumeMa.size()));
  int64_t m = 0;
  const int last = std::min(m_lastVisible, count - 1);
  for (int idx = std::max(0, m_firstVisible); idx <= last; ++idx) {
    m = std::max(m, m_volumes[idx]);
    // Rounded up so the average line never rises above the scale: 1200.05 counts as 1201. Zero
    // entries, which have no full window, are passed over.
    if (m_volumeMa[idx] > 0) m = std::max(m, static_cast<int64_t>(std::ceil(m_volumeMa[idx])));
  }
  m_volumeMax = m;
}

void ChartIndicators::ComputeTradeCountMax() {
  // When the trade counts don't line up with the bars, the earlier maximum stays as it is.
  if (m_tradeCounts.size() != m_bars.size()) return;
  int64_t m = 0;
  for (int idx = std::max(0, m_firstVisible);
       idx <= m_lastVisible && idx < static_cast<int>(m_tradeCounts.size()); ++idx) {
    m = std::max(m, m_tradeCounts[idx]);
  }
  m_tradeCountMax = m;
}

// Middle line and bands at width standard deviations either side of it. Each window is summed
// afresh and not by a running sum, so redoing the last bar alone gives the same value as a full
// run.
void ChartIndicators::ComputeBoll(int period, double width) {
  const size_t count = m_closes.size();
  // Each value is its own window's, so after a tick only the last one moves.
  const bool last_only = m_lastBarOnly && m_bollMid.size() == count && m_bollUpper.size() == count &&
                         m_bollLower.size() == count && count > 0;
  if (!last_only) {
    m_bollMid.assign(count, 0.0);
    m_bollUpper.assign(count, 0.0);
    m_bollLower.assign(count, 0.0);
  }
  if (period < 1 || count < static_cast<size_t>(period)) return;
  // Uses the sample deviation, dividing by period - 1; a period of 1 divides by 1 to avoid zero.
  // Closes 1, 2, 3 have mean 2 and squared sum 2, so s is 1 and a width of 2 gives bands at 4 and
  // 0.
  const double divisor = period < 2 ? 1.0 : period - 1.0;
  for (size_t idx = last_only ? count - 1 : period - 1; idx < count; ++idx) {
    double sum = 0;
    for (size_t k = idx + 1 - period; k <= idx; ++k) sum += m_closes[k];
    const double mid = sum / period;
    double sq = 0;
    for (size_t k = idx + 1 - period; k <= idx; ++k) sq += (m_closes[k] - mid) * (m_closes[k] - mid);
    const double s = std::sqrt(sq / divisor);
    m_bollMid[idx] = mid;
    m_bollUpper[idx] = mid + width * s;
    m_bollLower[idx] = mid - width * s;
  }
}

// Parabolic stop that follows the trend and flips when price crosses it. Three values carry from
// bar to bar: the direction, the extreme price of the trend (ep) and the acceleration (af).
void ChartIndicators::ComputeSar(double step, double maximum) {
  const size_t count = m_bars.size();
  auto& carry = m_tickCarry.sar;
  const bool last_only = m_lastBarOnly && carry.bars == count && carry.step == step &&
                         carry.maximum == maximum && m_sarSeries.size() == count;
  bool up = false;
  double ep = 0, af = step;
  size_t from = 2;
  if (last_only) {
    up = carry.up, ep = carry.ep, af = carry.af;
    from = count - 1;
  } else {
    carry.bars = 0;
    m_sarSeries.assign(count, 0.0);
    if (count < 2) return;
    // The first two closes choose the starting direction. A rising start puts the stop at the
    // first low and the extreme at the first high; a falling start does the reverse.
    up = m_bars[1].close > m_bars[0].close;
    ep = up ? m_bars[0].high : m_bars[0].low;
    m_sarSeries[1] = up ? m_bars[0].low : m_bars[0].high;
  }
  for (size_t idx = from; idx < count; ++idx) {
    // Saved before the last bar can change the state, so that each later tick replays that bar
    // from the same point.
    if (idx + 1 == count && !last_only) carry = {count, step, maximum, up, ep, af};
    const double s = m_sarSeries[idx - 1];
    const KLineBar& bar = m_bars[idx];
    // Moves the stop part of the way to the extreme: from 100 with ep 110 and af 0.02 it becomes
    // 100.2.
    double next = s + af * (ep - s);
    if (!up) {
      // In a falling trend the stop is not allowed below the previous bar's high.
      next = std::max(next, m_bars[idx - 1].high);
      if (bar.high > next) {
        up = true;
        // On a flip the stop jumps to the old trend's extreme, the acceleration restarts at step,
        // and this bar's high becomes the new extreme.
        m_sarSeries[idx] = ep;
        af = step;
        ep = bar.high;
      } else {
        m_sarSeries[idx] = next;
        if (bar.low < ep) {
          ep = bar.low;
          // Acceleration grows when the trend makes a new extreme, not on every bar, and stops at
          // maximum: 0.02, 0.04 and so on up to 0.2.
          af = std::min(af + step, maximum);
        }
      }
    } else {
      // The mirror case: in a rising trend the stop may not go above the previous bar's low.
      next = std::min(next, m_bars[idx - 1].low);
      if (bar.low < next) {
        up = false;
        m_sarSeries[idx] = ep;
        af = step;
        ep = bar.low;
      } else {
        m_sarSeries[idx] = next;
        if (bar.high > ep) {
          ep = bar.high;
          af = std::min(af + step, maximum);
        }
      }
    }
  }
}

// Computes DIF, DEA and the doubled histogram, with a scale over all bars and not just the visible
// ones. The carry keeps both price averages at the bar before the last, plus the range without the
// last bar.
void ChartIndicators::ComputeMacdPane() {
  if (m_closes.empty()) {
    for (auto& line : m_macdSeries) line.clear();
    m_macdMax = m_macdMin = 0;
    return;
  }
  const auto& p = m_subParams;
  const size_t count = m_closes.size();
  auto& carry = m_tickCarry.macd;
  // With no finite values max stays below min, and the scale falls back to 0 for both ends. A
  // range of zero height ends the same way.
  auto set_scale = [&](double max, double min) {
    if (min < max) {
      m_macdMax = max;
      m_macdMin = min;
    } else {
      m_macdMax = m_macdMin = 0;
    }
  };
  if (m_lastBarOnly && carry.bars == count && carry.fast == p.macdShort && carry.slow == p.macdLong &&
      carry.signal == p.macdSignal && m_macdSeries[2].size() == count) {
    const size_t last = count - 1;
    const double close = m_closes[last];
    const double dif =
        ChartEmaStep(carry.fastEma, close, p.macdShort) - ChartEmaStep(carry.slowEma, close, p.macdLong);
    // DEA needs no carry of its own: its value at the previous bar is still in the series, and a
    // tick doesn't touch it.
    const double dea = ChartEmaStep(m_macdSeries[1][last - 1], dif, p.macdSignal);
    const double hist = (dif - dea) * 2;
    m_macdSeries[0][last] = dif;
    m_macdSeries[1][last] = dea;
    m_macdSeries[2][last] = hist;
    // Starts from the range without the last bar, so an extreme from an earlier tick that the
    // price has since left doesn't stay in the scale.
    double max = carry.max, min = carry.min;
    TakeFiniteRange(dif, dea, hist, max, min);
    set_scale(max, min);
    return;
  }
  carry.bars = 0;
  auto dif = ComputeChartEma(m_closes, p.macdShort);
  const auto slow = ComputeChartEma(m_closes, p.macdLong);
  // Periods below 1 take another recurrence, which a tick does not step.
  const bool steppable = count >= 2 && p.macdShort >= 1 && p.macdLong >= 1 && p.macdSignal >= 1;
  // Must come before the loop below, which turns dif from the short average into the difference;
  // after it the short average would be lost.
  if (steppable) carry = {count, p.macdShort, p.macdLong, p.macdSignal, dif[count - 2], slow[count - 2]};
  for (size_t idx = 0; idx < dif.size(); ++idx) dif[idx] -= slow[idx];
  auto dea = ComputeChartEma(dif, p.macdSignal);
  std::vector<double> hist(dif.size());
  for (size_t idx = 0; idx < dif.size(); ++idx) hist[idx] = (dif[idx] - dea[idx]) * 2;
  double max = -DBL_MAX, min = DBL_MAX;
  for (size_t idx = 0; idx < dif.size(); ++idx) {
    // Read before the last bar joins the range, for the same reason the averages are taken one bar
    // back.
    if (idx + 1 == count) carry.max = max, carry.min = min;
    TakeFiniteRange(dif[idx], dea[idx], hist[idx], max, min);
  }
  set_scale(max, min);
  m_macdSeries = {std::move(dif), std::move(dea), std::move(hist)};
}

// Needs n + 1 closes, because n price changes make the first average. With fewer, the line, the
// divergences and the scale are emptied.
void ChartIndicators::ComputeRsi(int n) {
  const size_t count = m_closes.size();
  if (n < 1 || count < static_cast<size_t>(n) + 1) {
    m_rsiSeries.clear();
    m_rsiDivergences.clear();
    m_rsiMax = m_rsiMin = 0;
    return;
  }
  auto& carry = m_tickCarry.rsi;
  // Wilder's averages step the last bar from their state at the bar before it.
  const bool last_only = m_lastBarOnly && carry.bars == count && carry.n == n && m_rsiSeries.size() == count;
  double avg_gain = 0, avg_loss = 0;
  auto rsi = [&]() { return series::RelativeStrengthIndex(avg_gain, avg_loss); };
  // Index n gets its value from the plain averages of the first n changes, so smoothing begins at
  // n + 1. The entries before index n stay 0.
  size_t from = n + 1;
  if (last_only) {
    avg_gain = carry.gain, avg_loss = carry.loss;
    from = count - 1;
  } else {
    carry = ChartTickCarry::Rsi();
    m_rsiSeries.assign(count, 0.0);
    for (int idx = 1; idx <= n; ++idx) {
      const double change = m_closes[idx] - m_closes[idx - 1];
      avg_gain += std::max(change, 0.0);
      avg_loss += std::max(-change, 0.0);
    }
    avg_gain /= n;
    avg_loss /= n;
    m_rsiSeries[n] = rsi();
  }
  for (size_t idx = from; idx < count; ++idx) {
    // Saved before the last change is averaged in. With exactly n + 1 closes this loop doesn't
    // run, the carry stays reset and the next tick does a full run.
    if (idx + 1 == count && !last_only)
      carry.bars = count, carry.n = n, carry.gain = avg_gain, carry.loss = avg_loss;
    const double change = m_closes[idx] - m_closes[idx - 1];
    // Wilder smoothing: with n = 14, an average gain of 1.0 and a rise of 2.4 give (13 + 2.4) / 14
    // = 1.1. A fall counts as a gain of 0.
    avg_gain = (avg_gain * (n - 1) + std::max(change, 0.0)) / n;
    avg_loss = (avg_loss * (n - 1) + std::max(-change, 0.0)) / n;
    m_rsiSeries[idx] = rsi();
  }
  double max = -DBL_MAX, min = DBL_MAX;
  for (int idx = std::max(0, m_firstVisible); idx <= m_lastVisible && idx < static_cast<int>(count); ++idx) {
    max = std::max(max, m_rsiSeries[idx]);
    min = std::min(min, m_rsiSeries[idx]);
  }
  // Nothing visible was found, so the scale takes the full 0 to 100.
  if (max == -DBL_MAX) {
    max = 100;
    min = 0;
  }
  m_rsiMax = max;
  m_rsiMin = min;
  DetectRsiDivergence(n, 5, 5, 5, 60, last_only);
}

// Finds turning points in the RSI line and pairs each with the previous one of its kind, recording
// the pairs where price and RSI disagree. For a tick it keeps the pairs found earlier and judges
// the last candidate again.
void ChartIndicators::DetectRsiDivergence(int start, int left, int right, int minGap, int maxGap,
                                          bool last_only) {
  auto& carry = m_tickCarry.rsi;
  const int count = static_cast<int>(m_bars.size());
  left = std::max(left, 1);
  right = std::max(right, 1);
  minGap = std::max(minGap, 1);
  // The last bar's value reaches only the last pivot candidate's window.
  const int last_candidate = count - 1 - right;
  int last_high = -1, last_low = -1;
  int from = start + left;
  if (last_only && carry.bars == static_cast<size_t>(count) && carry.divergences <= m_rsiDivergences.size()) {
    // Drops what the last candidate added on the previous run, so repeated ticks don't record the
    // same pair twice.
    m_rsiDivergences.resize(carry.divergences);
    last_high = carry.lastHigh, last_low = carry.lastLow;
    from = std::max(from, last_candidate);
  } else {
    m_rsiDivergences.clear();
  }
  if (count == 0 || m_rsiSeries.size() != m_bars.size()) return;
  const auto& rsi = m_rsiSeries;
  // The loop below won't run, so the state it would have saved is stored here.
  if (from > last_candidate) {
    carry.divergences = m_rsiDivergences.size(), carry.lastHigh = last_high, carry.lastLow = last_low;
  }
  for (int i = from; i + right < count; ++i) {
    if (i == last_candidate) {
      // Saved before the last candidate is judged, so the next tick can start from this point.
      carry.divergences = m_rsiDivergences.size(), carry.lastHigh = last_high, carry.lastLow = last_low;
    }
    bool is_high = true, is_low = true;
    for (int k = i - left; k <= i + right; ++k) {
      if (k == i || k < 0) continue;
      // The comparison is strict: an equal neighbour rules the bar out as a turning point, so a
      // flat stretch gives none.
      if (!(rsi[i] > rsi[k])) is_high = false;
      if (!(rsi[i] < rsi[k])) is_low = false;
    }
    if (is_high) {
      // Price makes a higher high while RSI makes a lower one: highs of 100 then 103 with RSI 78
      // then 71. The two must be minGap to maxGap bars apart, both ends included.
      if (last_high >= 0 && i - last_high >= minGap && i - last_high <= maxGap &&
          rsi[i] < rsi[last_high] - 1e-9 && m_highs[last_high] + 1e-9 < m_highs[i]) {
        m_rsiDivergences.push_back({last_high, i, true});
      }
      // Moves on whether or not a pair was recorded, so the next high is compared with this one
      // and not with an older one.
      last_high = i;
    }
    if (is_low) {
      // The opposite case: a lower low in price with a higher low in RSI, recorded with false.
      if (last_low >= 0 && i - last_low >= minGap && i - last_low <= maxGap &&
          rsi[i] > rsi[last_low] + 1e-9 && m_lows[last_low] - 1e-9 > m_lows[i]) {
        m_rsiDivergences.push_back({last_low, i, false});
      }
      last_low = i;
    }
  }
}

void ChartIndicators::ComputeKdjPane() {
  const auto& kp = m_subParams;
  const auto& kc = m_tickCarry.kdj;
  // K and D step the last bar from their values at the bar before it.
  const bool last_only = m_lastBarOnly && kc.bars == m_closes.size() && kc.n == kp.kdjN &&
                         kc.m1 == kp.kdjM1 && kc.m2 == kp.kdjM2 && m_kdjSeries[0].size() == m_closes.size() &&
                         m_highs.size() == m_closes.size() && m_lows.size() == m_closes.size();
  // The last-bar step reads K and D of the previous bar from these lines, so they are cleared for
  // a full run alone.
  if (!last_only) {
    for (auto& line : m_kdjSeries) line.clear();
  }
  // The scale if no finite range is found below.
  m_kdjMax = 100;
  m_kdjMin = 0;
  if (m_closes.empty() || m_highs.size() != m_closes.size() || m_lows.size() != m_closes.size()) return;
  const auto& p = m_subParams;
  const size_t count = m_closes.size();
  auto& carry = m_tickCarry.kdj;
  if (last_only) {
    const size_t last = count - 1;
    const size_t from = count - static_cast<size_t>(p.kdjN);
    const std::span<const double> lows(m_lows.data() + from, p.kdjN), highs(m_highs.data() + from, p.kdjN);
    double k = m_kdjSeries[0][last - 1], d = m_kdjSeries[1][last - 1];
    indicators::KdjStep(m_closes[last], indicators::WindowLowest(lows), indicators::WindowHighest(highs),
                        1.0 / p.kdjM1, 1.0 / p.kdjM2, k, d);
    m_kdjSeries[0][last] = k;
    m_kdjSeries[1][last] = d;
    // J is three times K less twice D: 70 and 60 give 90. It can leave the 0 to 100 range, which
    // is why the scale follows the values.
    m_kdjSeries[2][last] = 3.0 * k - 2.0 * d;
    double max = carry.max, min = carry.min;
    TakeFiniteRange(k, d, m_kdjSeries[2][last], max, min);
    if (min < max) {
      m_kdjMax = max;
      m_kdjMin = min;
    }
    return;
  }
  carry.bars = 0;
  auto kdj = indicators::ComputeKdj(m_closes, m_lows, m_highs, p.kdjN, p.kdjM1, p.kdjM2);
  double max = -DBL_MAX, min = DBL_MAX;
  for (size_t idx = 0; idx < kdj.k.size(); ++idx) {
    // Holds the range before the last bar is added, so a tick can extend it with its own values. A
    // single bar has no earlier K and D to step from and stores no carry.
    if (idx + 1 == count && count >= 2) carry = {count, p.kdjN, p.kdjM1, p.kdjM2, max, min};
    TakeFiniteRange(kdj.k[idx], kdj.d[idx], kdj.j[idx], max, min);
  }
  if (min < max) {
    m_kdjMax = max;
    m_kdjMin = min;
  }
  m_kdjSeries = {std::move(kdj.k), std::move(kdj.d), std::move(kdj.j)};
}

// Adds a bar's volume when it closes above the previous close, subtracts it when below, and leaves
// the total alone on an equal close. The first bar starts at 0, and the whole line is rebuilt on
// each call.
void ChartIndicators::ComputeObv() {
  const size_t count = m_bars.size();
  m_obvSeries.assign(count, 0.0);
  m_obvMaSeries.assign(count, 0.0);
  if (count == 0) return;
  for (size_t idx = 1; idx < count; ++idx) {
    const double v = static_cast<double>(m_bars[idx].volume);
    double obv = m_obvSeries[idx - 1];
    if (m_bars[idx].close > m_bars[idx - 1].close)
      obv += v;
    else if (m_bars[idx].close < m_bars[idx - 1].close)
      obv -= v;
    m_obvSeries[idx] = obv;
  }
  const int period = m_subParams.obvMa;
  m_obvMaSeries = ComputeChartSma(m_obvSeries, period);
  double max = -DBL_MAX, min = DBL_MAX;
  for (int idx = std::max(0, m_firstVisible); idx <= m_lastVisible && idx < static_cast<int>(count); ++idx) {
    max = std::max(max, m_obvSeries[idx]);
    min = std::min(min, m_obvSeries[idx]);
    // The average is 0 before its first full window; counting those entries would pull the scale
    // towards 0.
    if (idx >= period - 1) {
      max = std::max(max, m_obvMaSeries[idx]);
      min = std::min(min, m_obvMaSeries[idx]);
    }
  }
  // A flat line would give a scale of no height, so it is widened by 1 on both sides.
  if (max == min) {
    max += 1;
    min -= 1;
  }
  m_obvMax = max;
  m_obvMin = min;
}

// Compares a bar's typical price with the mean and the mean absolute deviation of its n-bar
// window. Typical prices 10, 11 and 12 have mean 11 and deviation 2/3. Entries before the first
// full window stay 0.
void ChartIndicators::ComputeCci(int n) {
  const size_t count = m_bars.size();
  m_cciSeries.assign(count, 0.0);
  if (n < 1 || count < static_cast<size_t>(n)) return;
  std::vector<double> tp(count);
  for (size_t idx = 0; idx < count; ++idx)
    tp[idx] = (m_bars[idx].high + m_bars[idx].low + m_bars[idx].close) / 3.0;
  for (size_t k = n - 1; k < count; ++k) {
    double mean = 0;
    for (size_t i = k + 1 - n; i <= k; ++i) mean += tp[i];
    mean /= n;
    double dev = 0;
    for (size_t i = k + 1 - n; i <= k; ++i) dev += std::fabs(tp[i] - mean);
    dev /= n;
    m_cciSeries[k] = series::CommodityChannelIndex(tp[k], mean, dev);
  }
  double max = -DBL_MAX, min = DBL_MAX;
  for (int idx = std::max(0, m_firstVisible); idx <= m_lastVisible && idx < static_cast<int>(count); ++idx) {
    max = std::max(max, m_cciSeries[idx]);
    min = std::min(min, m_cciSeries[idx]);
  }
  if (max == min) {
    max += 1;
    min -= 1;
  }
  m_cciMax = max;
  m_cciMin = min;
}

// Series 0 holds each bar's buy volume less its sell volume; series 1 sums it within the day.
void ChartIndicators::ComputeDelta() {
  const size_t count = m_bars.size();
  m_deltaSeries[0].assign(count, 0.0);
  m_deltaSeries[1].assign(count, 0.0);
  double sum = 0;
  int64_t day = 0;
  for (size_t idx = 0; idx < count; ++idx) {
    const int64_t t = m_bars[idx].time;
    const int64_t bar_day = t >= 0 ? t - t % 86400 : t;
    // Starts the sum again at a new day: differences of 30 and -10 followed by 5 on the next day
    // give 30, 20, 5.
    if (idx == 0 || bar_day != day) sum = 0;
    day = bar_day;
    const double delta = static_cast<double>(m_bars[idx].buyVolume - m_bars[idx].sellVolume);
    sum += delta;
    m_deltaSeries[0][idx] = delta;
    m_deltaSeries[1][idx] = sum;
  }
}

// True range for each bar, and its plain average over n bars. The average needs n + 1 bars; with
// fewer, the true range is still filled in and the average stays 0.
void ChartIndicators::ComputeAtr(int n) {
  const size_t count = m_bars.size();
  auto& carry = m_tickCarry.atr;
  // The average's running sum steps the last bar from its value at the bar before it.
  const bool last_only = m_lastBarOnly && carry.bars == count && carry.n == n &&
                         m_atrAvgSeries.size() == count && m_trueRangeSeries.size() == count;
  const size_t from = last_only ? count - 1 : 0;
  if (!last_only) {
    carry.bars = 0;
    m_atrAvgSeries.assign(count, 0.0);
    m_trueRangeSeries.assign(count, 0.0);
  }
  for (size_t idx = from; idx < count; ++idx) {
    const KLineBar& b = m_bars[idx];
    if (idx == 0) {
      m_trueRangeSeries[idx] = b.high - b.low;
    } else {
      const double pc = m_bars[idx - 1].close;
      // Takes a gap into account: after a close of 100, a bar from 105 to 108 has a true range of
      // 8, not 3.
      m_trueRangeSeries[idx] = std::max({std::fabs(b.high - pc), std::fabs(b.low - pc), b.high - b.low});
    }
  }
  const bool averaged = n >= 1 && count >= static_cast<size_t>(n) + 1;
  if (averaged) {
    double sum = last_only ? carry.sum : 0;
    for (size_t idx = from; idx < count; ++idx) {
      // Taken before the last true range is added. When no average is computed, carry.bars stays 0
      // and the next tick does a full run.
      if (idx + 1 == count && !last_only && count >= 2) carry = {count, n, sum};
      sum += m_trueRangeSeries[idx];
      if (idx >= static_cast<size_t>(n)) sum -= m_trueRangeSeries[idx - n];
      if (idx + 1 >= static_cast<size_t>(n)) m_atrAvgSeries[idx] = sum / n;
    }
  }
  double max = 0, min = DBL_MAX;
  for (int idx = std::max(0, m_firstVisible); idx <= m_lastVisible && idx < static_cast<int>(count); ++idx) {
    for (double v : {averaged ? m_atrAvgSeries[idx] : 0.0, m_trueRangeSeries[idx]}) {
      // Zero entries, such as the average before its first window, are left out of the scale.
      if (v > 0) {
        max = std::max(max, v);
        min = std::min(min, v);
      }
    }
  }
  // With no positive value both ends are 0, and the next line gives the scale a height of 0.01.
  if (min == DBL_MAX) min = 0;
  if (max == min) max += 0.01;
  m_atrMax = max;
  m_atrMin = min;
}

// Trend strength in three stages: directional moves and true range, their Wilder smoothing into
// dx, then the average of dx and a signal line. It takes n bars to start the smoothing and n
// values of dx to start the average, hence the 2 * n minimum.
void ChartIndicators::ComputeAdx(int n) {
  const size_t count = m_bars.size();
  m_adxSeries.assign(count, 0.0);
  if (n < 1 || count < static_cast<size_t>(2 * n)) return;
  std::vector<double> tr(count), pdm(count, 0.0), mdm(count, 0.0), dx(count, 0.0);
  for (size_t idx = 0; idx < count; ++idx) {
    const KLineBar& b = m_bars[idx];
    if (idx == 0) {
      tr[idx] = b.high - b.low;
      continue;
    }
    const KLineBar& p = m_bars[idx - 1];
    tr[idx] = std::max({std::fabs(b.high - p.close), std::fabs(b.low - p.close), b.high - b.low});
    const double up = b.high - p.high;
    const double down = p.low - b.low;
    // Just the larger move counts: 3 up and 1 down give 3 and 0. Equal moves give 0 for both.
    if (up > down && up > 0) pdm[idx] = up;
    if (down > up && down > 0) mdm[idx] = down;
  }
  double s_tr = 0, s_p = 0, s_m = 0;
  for (int idx = 0; idx < n; ++idx) {
    s_tr += tr[idx];
    s_p += pdm[idx];
    s_m += mdm[idx];
  }
  s_tr /= n;
  s_p /= n;
  s_m /= n;
  for (size_t idx = n; idx < count; ++idx) {
    // The bar at index n uses the starting averages of bars 0 to n - 1 unchanged; its own values
    // are not smoothed in.
    if (idx > static_cast<size_t>(n)) {
      s_tr = (s_tr * (n - 1) + tr[idx]) / n;
      s_p = (s_p * (n - 1) + pdm[idx]) / n;
      s_m = (s_m * (n - 1) + mdm[idx]) / n;
    }
    if (s_tr > 0) {
      const double pdi = 100 * s_p / s_tr;
      const double mdi = 100 * s_m / s_tr;
      // Indicators of 30 and 10 give 20 * 100 / 40 = 50. The test avoids dividing by zero when
      // there was no directional move, and dx then stays 0.
      if (pdi + mdi > 1e-12) dx[idx] = std::fabs(pdi - mdi) * 100 / (pdi + mdi);
    }
  }
  // The first average: for n = 14 it lands on index 27 and covers the 14 values of dx from 14 to
  // 27.
  const size_t first = 2 * n - 1;
  double adx = 0;
  for (size_t idx = n; idx <= first; ++idx) adx += dx[idx];
  adx /= n;
  m_adxSeries[first] = adx;
  for (size_t idx = first + 1; idx < count; ++idx) {
    m_adxSeries[idx] = (m_adxSeries[idx - 1] * (n - 1) + dx[idx]) / n;
  }
  m_adxSignalSeries.assign(count, 0.0);
  m_adxSignalSeries[first] = m_adxSeries[first];
  for (size_t idx = first + 1; idx < count; ++idx) {
    // The signal follows slowly: a signal of 20 and a new value of 30 give 0.8 * 20 + 0.2 * 30 =
    // 22. It starts equal to the first average.
    m_adxSignalSeries[idx] = 0.8 * m_adxSignalSeries[idx - 1] + 0.2 * m_adxSeries[idx];
  }
  double max = 0, min = DBL_MAX;
  // Starts no earlier than the first real value, so the zeros before it don't set the minimum.
  for (int idx = std::max(static_cast<int>(first), m_firstVisible);
       idx <= m_lastVisible && idx < static_cast<int>(count); ++idx) {
    for (double v : {m_adxSeries[idx], m_adxSignalSeries[idx]}) {
      if (v >= 0) {
        max = std::max(max, v);
        min = std::min(min, v);
      }
    }
  }
  if (min == DBL_MAX) min = 0;
  if (max == min) max += 0.01;
  m_adxMax = max;
  m_adxMin = min;
}

// Smooths K once more over m bars to get the new K, then averages that over m bars to get the new
// D.
void ChartIndicators::ComputeSkdj(int n, int m1, int m2, int m) {
  for (auto& line : m_skdjSeries) line.clear();
  if (m_closes.empty() || m_highs.size() != m_closes.size() || m_lows.size() != m_closes.size()) return;
  const auto kdj = indicators::ComputeKdj(m_closes, m_lows, m_highs, n, m1, m2);
  if (m < 1 || kdj.k.size() < static_cast<size_t>(m)) return;
  const size_t count = kdj.k.size();
  std::vector<double> sk(count), sd(count), sj(count);
  for (size_t idx = 0; idx < count; ++idx) {
    // Until m values exist, the kernel's K and D are used as they are.
    if (idx + 1 < static_cast<size_t>(m)) {
      sk[idx] = kdj.k[idx];
      sd[idx] = kdj.d[idx];
    } else {
      double sum = 0;
      for (size_t k = idx + 1 - m; k <= idx; ++k) sum += kdj.k[k];
      sk[idx] = sum / m;
      double sum_sk = 0;
      // Reads sk up to the current index, so sk[idx] must be set first. With m = 3, the sum at
      // index 2 still includes the unsmoothed sk[0] and sk[1].
      for (size_t k = idx + 1 - m; k <= idx; ++k) sum_sk += sk[k];
      sd[idx] = sum_sk / m;
    }
    sj[idx] = 3 * sk[idx] - 2 * sd[idx];
  }
  m_skdjSeries = {std::move(sk), std::move(sd), std::move(sj)};
  m_skdjMax = 100;
  m_skdjMin = 0;
}

void ChartIndicators::ComputeWr(int n) {
  const size_t count = m_bars.size();
  m_wrSeries.assign(count, 0.0);
  if (n < 1 || count < static_cast<size_t>(n)) return;
  const auto hh = indicators::RollingHighest(m_highs, n);
  const auto ll = indicators::RollingLowest(m_lows, n);
  // The ratio is negated to match the fixed scale from 0 down to -100 below. Entries before the
  // first full window stay 0.
  for (size_t idx = n - 1; idx < count; ++idx)
    m_wrSeries[idx] = -series::WilliamsRatio(m_closes[idx], ll[idx], hh[idx]);
  m_wrMax = 0;
  m_wrMin = -100;
}

// Fills four lines in the order bull, sideways, bear and bull minus bear, plus a regime for each
// bar: 2 for bull, 0 for bear, 1 otherwise. With fewer than 3 closes the lines stay 0 and the
// regimes 1.
void ChartIndicators::ComputeHmm(int states, int window, int iterations) {
  const size_t count = m_closes.size();
  for (auto& line : m_hmmProbSeries) line.assign(count, 0.0);
  m_hmmRegimes.assign(count, 1);
  m_hmmMax = 100;
  m_hmmMin = 0;
  if (count < 3) return;
  auto result = indicators::ComputeHmmRegimes(m_closes, states, window, iterations);
  m_hmmProbSeries = {std::move(result.bull), std::move(result.sideways), std::move(result.bear),
                     std::move(result.bull_minus_bear)};
  // Makes the lines as long as the closes even if the kernel returned fewer values, so indexing by
  // bar stays within them.
  for (auto& line : m_hmmProbSeries) line.resize(count, 0.0);
  m_hmmRegimes.assign(result.state.begin(), result.state.end());
  m_hmmRegimes.resize(count, 1);
}

}  // namespace quorvel::chart

namespace quorvel::chart {

// The regime kernel is causal and always refits at the last bar, so a tick
// into the last bar changes only the last values: one fit over the last
// window, the same steps in the same order as the full run.
bool ChartIndicators::ComputeHmmLastBar(int states, int window, int iterations) {
  const size_t count = m_closes.size();
  // Refuses to step series that don't cover the current bars; the caller then does the full run.
  if (count < 3 || m_hmmRegimes.size() != count) return false;
  for (const auto& line : m_hmmProbSeries) {
    if (line.size() != count) return false;
  }
  const int n = std::clamp(states, 2, 3);
  const int max_iter = std::clamp(iterations, 1, 50);
  const size_t bar = count - 1;
  // With the last bar at 500 and a window of 200 the observations run from 301 to 500. A window of
  // 0, or one that reaches past the start, begins at 1, because bar 0 has no previous close to
  // form a return.
  const size_t first =
      window > 0 && static_cast<size_t>(window) < bar ? bar - static_cast<size_t>(window) + 1 : 1;
  // The fit reads only the window's observations: smoothed log returns of its bars.
  std::vector<double> x(bar - first + 1, 0.0);
  {
    auto log_return = [&](size_t idx) {
      const double prev = m_closes[idx - 1];
      const double cur = m_closes[idx];
      // A close that is zero, negative or not finite counts as no change, so the logarithm never
      // sees a bad ratio.
      return prev > 0.0 && cur > 0.0 && std::isfinite(prev) && std::isfinite(cur) ? std::log(cur / prev)
                                                                                  : 0.0;
    };
    // Begins 4 returns before the window, as its first smoothed value averages 5: for first = 301
    // that is 297. Near the start it is held at 1.
    const size_t from = first >= 5 ? first - 4 : 1;
    std::vector<double> returns(bar + 1 - from);
    for (size_t idx = from; idx <= bar; ++idx) returns[idx - from] = log_return(idx);
    for (size_t idx = first; idx <= bar; ++idx) {
      // The first few bars have fewer than 5 returns: bar 3 averages those of bars 1 to 3.
      const size_t span = std::min<size_t>(idx, 5);
      double sum = 0.0;
      for (size_t k = idx + 1 - span; k <= idx; ++k) sum += returns[k - from];
      x[idx - first] = sum / static_cast<double>(span);
    }
  }
  auto& carry = m_tickCarry.hmm;
  // Stored fits hold for one bar count and one set of parameters. Within those a tick changes just
  // the last observation, so that value alone identifies a fit.
  if (carry.bars != count || carry.states != states || carry.window != window ||
      carry.iterations != iterations) {
    carry.fits.clear();
    carry.bars = count;
    carry.states = states;
    carry.window = window;
    carry.iterations = iterations;
  }
  const double x_last = x.back();
  double bull = 0, side = 0, bear = 0;
  int state = 1;
  auto seen = std::find_if(carry.fits.begin(), carry.fits.end(), [&](const ChartTickCarry::Hmm::Fit& f) {
    // Compares the bits, so a stored fit is reused just for exactly the same observation.
    return std::memcmp(&f.x, &x_last, sizeof(double)) == 0;
  });
  if (seen != carry.fits.end()) {
    bull = seen->bull, side = seen->side, bear = seen->bear, state = seen->state;
  } else if (bar - first + 1 < static_cast<size_t>(8 * n)) {
    if (x_last > 0.0) {
      bull = 60.0, bear = 40.0, state = 2;
    } else if (x_last < 0.0) {
      bull = 40.0, bear = 60.0, state = 0;
    } else {
      bull = 50.0, side = n == 3 ? 50.0 : 0.0, bear = 50.0;
    }
  } else {
    indicators::GaussianHmm model(x, n, max_iter);
    model.FitGaussianHmm(0, bar - first);
    const std::vector<double>& p = model.probabilities();
    bear = p[model.bear_state()];
    bull = p[model.bull_state()];
    // A negative index means the model has no sideways state, so its share is 0.
    side = model.sideways_state() >= 0 ? p[model.sideways_state()] : 0.0;
    const double total = bear + bull + side;
    if (total > 1e-12) {
      bear /= total;
      bull /= total;
      side /= total;
    }
    // Bull wins a tie, then bear wins over sideways. If neither is highest the state stays 1.
    if (bull >= bear && bull >= side) {
      state = 2;
    } else if (bull <= bear && bear >= side) {
      state = 0;
    }
    // The stored fits hold percentages, so a reused fit needs no scaling.
    bull *= 100.0, side *= 100.0, bear *= 100.0;
  }
  if (seen == carry.fits.end()) {
    // Ticks swing among a few prices; keep the last few fits.
    if (carry.fits.size() >= 16) carry.fits.erase(carry.fits.begin());
    carry.fits.push_back({x_last, bull, side, bear, state});
  }
  m_hmmProbSeries[0][bar] = bull;
  m_hmmProbSeries[1][bar] = side;
  m_hmmProbSeries[2][bar] = bear;
  m_hmmProbSeries[3][bar] = bull - bear;
  m_hmmRegimes[bar] = state;
  if (bar == 1) {
    for (auto& line : m_hmmProbSeries) line[0] = line[1];
    m_hmmRegimes[0] = m_hmmRegimes[1];
  }
  m_hmmMax = 100;
  m_hmmMin = 0;
  return true;
}

}  // namespace quorvel::chart
