// Swing points, regression channels, the oscillation box and the 1-2-3 and
// 2B rules over the chart's bars.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bar_columns.h"
#include "chart/kline_charts.h"
#include "indicators/indicator_kernels.h"

namespace quorvel::chart {
namespace {

// Appends to an alternating list: same kind replaces only when more extreme.
void PushAlternating(std::vector<ChartSwingPoint>& list, const ChartSwingPoint& point) {
  // Neighbours in the list always differ in kind, so a point is appended only when the list is
  // empty or ends in the other kind.
  if (list.empty() || list.back().isHigh != point.isHigh) {
    list.push_back(point);
    return;
  }
  ChartSwingPoint& last = list.back();
  // The comparison is strict, so of two equal extremes the earlier bar stays: a high of 10 at bar
  // 3 survives a high of 10 at bar 7, while 10.5 takes its place.
  if (point.isHigh ? point.price > last.price : point.price < last.price) last = point;
}

}  // namespace

// A bar is a swing high when its high is the highest of the window that ends at it, and a swing
// low likewise. No later bars are read, so in a steady rise each new high replaces the one before.
// Too few bars or a window below 1 give an empty list. When before_last is given, it receives the
// list as it stood before the last bar had its say, which StepWaveSwings starts from on each tick.
std::vector<ChartSwingPoint> FindSwingPoints(const std::vector<KLineBar>& bars, int window,
                                             std::vector<ChartSwingPoint>* before_last) {
  std::vector<ChartSwingPoint> out;
  if (before_last != nullptr) before_last->clear();
  if (window < 1 || bars.size() < static_cast<size_t>(window)) return out;
  std::vector<double> highs, lows;
  detail::HighLowColumns(bars, highs, lows);
  const auto hh = indicators::RollingHighest(highs, window);
  const auto ll = indicators::RollingLowest(lows, window);
  std::vector<ChartSwingPoint> high_points, low_points;
  for (size_t idx = window - 1; idx < bars.size(); ++idx) {
    // The high is tested first, so a bar that is both extremes of its window counts as a high
    // only. StepWaveSwings tests in the same order and must go on doing so, or a tick would
    // disagree with a full pass.
    if (highs[idx] == hh[idx]) {
      high_points.push_back({static_cast<int>(idx), highs[idx], true});
    } else if (lows[idx] == ll[idx]) {
      low_points.push_back({static_cast<int>(idx), lows[idx], false});
    }
  }
  // Both lists are already in bar order and share no bar, so a plain merge gives the order
  // PushAlternating needs.
  size_t h = 0, l = 0;
  while (h < high_points.size() || l < low_points.size()) {
    const bool take_high = h < high_points.size() &&
                           (l >= low_points.size() || !(low_points[l].barIndex < high_points[h].barIndex));
    const ChartSwingPoint& next = take_high ? high_points[h++] : low_points[l++];
    // The copy is taken before the push because PushAlternating may overwrite the last entry in
    // place, and the old point could not be recovered afterwards.
    if (before_last != nullptr && next.barIndex + 1 == static_cast<int>(bars.size())) *before_last = out;
    PushAlternating(out, next);
  }
  // The list as it stood before the last bar, when that bar is no swing point.
  if (before_last != nullptr && (out.empty() || out.back().barIndex + 1 < static_cast<int>(bars.size())))
    *before_last = out;
  return out;
}

// A full pass leaves the two lists without the last bar in the carry. While the bar count stays
// the same and only the last bar changes, later calls build on those lists. A new bar changes the
// count and forces a full pass.
void ChartIndicators::ComputeWaveSwings() {
  auto& carry = m_tickCarry.swings;
  if (m_lastBarOnly && carry.bars == m_bars.size()) {
    StepWaveSwings();
    return;
  }
  m_waveSwingPoints = FindSwingPoints(m_bars, 34, &carry.before34);
  m_waveSwingPoints55 = FindSwingPoints(m_bars, 55, &carry.before55);
  carry.bars = m_bars.size();
}

// The last bar can only add, or replace, the last swing point of each list.
void ChartIndicators::StepWaveSwings() {
  auto& carry = m_tickCarry.swings;
  const size_t count = m_bars.size();
  auto step = [&](int window, const std::vector<ChartSwingPoint>& before) {
    // Each tick starts from a fresh copy of the carried list, never from the previous tick's
    // result, so a high that the last bar reached and was then replaced does not pile up.
    std::vector<ChartSwingPoint> out = before;
    if (count < static_cast<size_t>(window)) return out;
    std::vector<double> highs(window), lows(window);
    // These are the same bars the rolling window covers at the last index, so one tick costs one
    // window instead of the whole history.
    for (int k = 0; k < window; ++k) {
      highs[k] = m_bars[count - window + k].high;
      lows[k] = m_bars[count - window + k].low;
    }
    const int last = static_cast<int>(count) - 1;
    if (highs.back() == indicators::WindowHighest(highs)) {
      PushAlternating(out, {last, highs.back(), true});
    } else if (lows.back() == indicators::WindowLowest(lows)) {
      PushAlternating(out, {last, lows.back(), false});
    }
    return out;
  };
  m_waveSwingPoints = step(34, carry.before34);
  m_waveSwingPoints55 = step(55, carry.before55);
}

// Least squares line through the closes of start to end, both included, with the edges set at a
// multiple of the residuals' spread. A range that is too short or outside the bars returns a
// channel with found left unset. Breakouts are not looked for here; FindChannelBreakouts adds
// them.
ChartTrendChannel FitChannelCandidate(const std::vector<KLineBar>& bars, int start, int end,
                                      const ChannelSettings& settings) {
  ChartTrendChannel out;
  if (start >= end || start < 0 || end >= static_cast<int>(bars.size())) return out;
  const int length = end - start + 1;
  if (length < settings.minBars) return out;
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  // x is the absolute bar index, not an offset from start, so slope * i + intercept gives the line
  // at bar i directly.
  for (int x = start; x <= end; ++x) {
    const double y = bars[x].close;
    sx += x;
    sy += y;
    sxy += x * y;
    // The cast comes before the product because an int square overflows from x = 46341 on.
    sxx += static_cast<double>(x) * x;
  }
  const double denom = length * sxx - sx * sx;
  if (std::fabs(denom) < 1e-12) return out;
  const double slope = (length * sxy - sx * sy) / denom;
  const double intercept = (sy - slope * sx) / length;
  const double mean = sy / length;
  double sse = 0, sst = 0;
  for (int x = start; x <= end; ++x) {
    const double y = bars[x].close;
    const double r = y - (slope * x + intercept);
    sse += r * r;
    sst += (y - mean) * (y - mean);
  }
  // Closes that are all equal make sst zero; the fit then counts as 0 instead of dividing by zero.
  out.rSquared = sst > 1e-12 ? std::clamp(1 - sse / sst, 0.0, 1.0) : 0.0;
  out.residualStd = std::sqrt(sse / length);
  // A loose fit, below the R² threshold, gets edges 15 % wider. The edges are symmetric around the
  // line.
  out.upperOffset =
      out.residualStd * settings.widthFactor * (out.rSquared < settings.r2Threshold ? 1.15 : 1.0);
  out.lowerOffset = -out.upperOffset;
  // The slope is taken per bar as a share of the reference price, so the limits hold at any price
  // level. With ref 100, a slope of 0.03 gives 0.0003 and direction 1, -0.03 gives 2, and 0.01
  // gives 0.
  const double rel = slope / settings.ref;
  out.direction = rel > 0.0002 ? 1 : (rel < -0.0002 ? 2 : 0);
  out.slope = slope;
  out.intercept = intercept;
  out.found = true;
  out.startBar = start;
  out.endBar = end;
  return out;
}

// Looks at the last breakoutBars bars of the channel, not at bars after it. Entries are appended
// without clearing the list, so it must run once per channel.
void FindChannelBreakouts(const std::vector<KLineBar>& bars, ChartTrendChannel& channel,
                          const ChannelSettings& settings) {
  if (!channel.found || bars.empty()) return;
  const int to = std::min(static_cast<int>(bars.size()) - 1, channel.endBar);
  const int from = std::max(channel.startBar, to - (settings.breakoutBars - 1));
  const double tolerance = channel.residualStd * settings.toleranceFactor;
  for (int i = from; i <= to; ++i) {
    const double mid = channel.slope * i + channel.intercept;
    const double c = bars[i].close;
    // The tolerance decides whether a close counts, but the stored distance is measured from the
    // edge itself. With the line at 100, an offset of 2 and a tolerance of 0.5, a close of 102.4
    // is ignored and 103 is stored with distance 1.
    if (c > mid + channel.upperOffset + tolerance) {
      channel.breakouts.push_back({i, 0, c - (mid + channel.upperOffset)});
    } else if (c < mid + channel.lowerOffset - tolerance) {
      channel.breakouts.push_back({i, 1, (mid + channel.lowerOffset) - c});
    }
  }
}

// Tries the pairs of 34-bar swing points, plus a start 80 bars back and an end at the last bar,
// and keeps the best rising and the best falling channel. It reads m_waveSwingPoints, so
// ComputeWaveSwings has to run first.
void ChartIndicators::FindTrendChannels() {
  m_upTrendChannel = ChartTrendChannel();
  m_downTrendChannel = ChartTrendChannel();
  const int count = static_cast<int>(m_bars.size());
  if (count < 20) return;
  const int last = count - 1;
  std::vector<int> anchors;
  for (const auto& point : m_waveSwingPoints) {
    if (point.barIndex >= std::max(0, count - 481) && point.barIndex <= last)
      anchors.push_back(point.barIndex);
  }
  std::vector<int> starts = anchors;
  // The extra start and end give at least one range to try even when there are no swing points:
  // with 20 bars it is 0 to 19, just the shortest span allowed.
  starts.push_back(std::max(0, last - 80));
  std::vector<int> ends = anchors;
  ends.push_back(last);
  ChannelSettings settings;
  // The floor keeps the divisions by ref defined when the last close is zero.
  settings.ref = std::max(std::fabs(m_bars[last].close), 1e-6);
  double best_up = -1e300, best_down = -1e300;
  ChartTrendChannel up, down;
  for (int start : starts) {
    for (int end : ends) {
      const int span = end - start;
      // Ranges hold 20 to 240 bars. The lower limit also drops pairs whose end lies before their
      // start.
      if (span < 19 || span > 239) continue;
      ChartTrendChannel candidate = FitChannelCandidate(m_bars, start, end, settings);
      if (!candidate.found || candidate.direction == 0 || candidate.rSquared < 0.12) continue;
      // Being recent weighs most (up to 1.5), then the fit (up to 1), then the slope (up to 0.1,
      // reached at 0.1 % of the price per bar). A relative slope of 0.0005, an end 24 bars back
      // and an R² of 0.8 give 0.05 + 1.35 + 0.8 = 2.2.
      const double score = 0.1 * std::min(1.0, std::fabs(candidate.slope / settings.ref) / 0.001) +
                           1.5 * std::clamp(1.0 - (last - end) / 240.0, 0.0, 1.0) + candidate.rSquared;
      if (candidate.direction == 1 && score > best_up) {
        best_up = score;
        up = candidate;
      } else if (candidate.direction == 2 && score > best_down) {
        best_down = score;
        down = candidate;
      }
    }
  }
  // Only the two winners are searched for breakouts. A direction without a winner has found unset
  // and is skipped.
  FindChannelBreakouts(m_bars, up, settings);
  FindChannelBreakouts(m_bars, down, settings);
  m_upTrendChannel = std::move(up);
  m_downTrendChannel = std::move(down);
}

namespace {

// The highest high and lowest low of a candidate long enough and inside the bars.
bool BoxRange(const std::vector<KLineBar>& bars, int start, int end, const BoxSettings& s, double& upper,
              double& lower) {
  const int length = end - start + 1;
  if (length < s.minLength || start < 0 || end >= static_cast<int>(bars.size())) return false;
  upper = bars[start].high, lower = bars[start].low;
  for (int i = start; i <= end; ++i) {
    upper = std::max(upper, bars[i].high);
    lower = std::min(lower, bars[i].low);
  }
  return true;
}

using BoxHead = ChartTickCarry::Box::Head;

// All a candidate's score reads of its bars but the close of its last bar.
void MeasureBox(const std::vector<KLineBar>& bars, int start, int end, const BoxSettings& s, BoxHead& m) {
  // The heads are reused between ticks, so sums, lists and flags start over here.
  m = BoxHead();
  if (!BoxRange(bars, start, end, s, m.upper, m.lower)) return;
  m.valid = true;
  m.height = m.upper - m.lower;
  // A flat range stays valid but has no sums or touches. FinishBoxShape rejects it by the same
  // limit before reading them.
  if (m.height <= 1e-9) return;
  const int length = end - start + 1;
  // The sums stop one bar short: the last bar's close comes from FinishBoxShape, so that a tick
  // can finish the same measure with a new close.
  for (int t = 0; t + 1 < length; ++t) {
    const double y = bars[start + t].close;
    m.st += t;
    m.sy += y;
    m.sty += t * y;
    m.stt += static_cast<double>(t) * t;
  }
  // The wider of half the mean true range and a share of the height decides what counts as
  // touching an edge. With a wide band one bar may touch both.
  const double band = std::max(0.5 * s.avgTR, s.bandRatio * m.height);
  m.mid = (m.upper + m.lower) / 2;
  for (int i = start; i <= end; ++i) {
    if (bars[i].high >= m.upper - band) m.upBars.push_back(i);
    if (bars[i].low <= m.lower + band) m.lowBars.push_back(i);
    // The last bar's high and low count as touches, but its side of the middle depends on its
    // close and is left to FinishBoxShape.
    if (i == end) break;
    const int side = bars[i].close >= m.mid ? 1 : -1;
    if (i > start && side != m.sideBefore) ++m.crossings;
    m.sideBefore = side;
  }
}

// Everything of a candidate but the test of its height against the price, which
// moves with every tick; -1 when it fails. The lists move into the candidate
// unless keep_lists.
double FinishBoxShape(BoxHead& m, int start, int end, double close, const BoxSettings& s,
                      ChartOscBox* candidate, bool& band_used, bool keep_lists) {
  band_used = false;
  if (!m.valid || m.height <= 1e-9) return -1;
  const int length = end - start + 1;
  const int last_t = length - 1;
  // The last bar's terms go into locals and m keeps its sums, so a carried head can be finished
  // again on the next tick.
  const double st = m.st + last_t, sy = m.sy + close, sty = m.sty + last_t * close,
               stt = m.stt + static_cast<double>(last_t) * last_t;
  const double denom = length * stt - st * st;
  const double slope = std::fabs(denom) < 1e-12 ? 0.0 : (length * sty - st * sy) / denom;
  // The rise or fall of the fitted line across the box, as a share of the box's height; a box that
  // leans more than maxDrift is a trend and fails.
  const double drift = std::fabs(slope) * (length - 1) / m.height;
  if (drift > s.maxDrift) return -1;
  // Set only after the drift test: a candidate that failed on drift never read the touch lists, so
  // a moved band cannot change its result.
  band_used = true;
  const int side = close >= m.mid ? 1 : -1;
  const int crossings = m.crossings + (end > start && side != m.sideBefore ? 1 : 0);
  const int up_touches = static_cast<int>(m.upBars.size());
  const int low_touches = static_cast<int>(m.lowBars.size());
  if (up_touches < s.minTouches || low_touches < s.minTouches || crossings < s.minCrossings) return -1;
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  const double span = std::max(length - 1, 1);
  const double su = up_touches >= 2 ? (m.upBars.back() - m.upBars.front()) / span : 0.0;
  const double sl = low_touches >= 2 ? (m.lowBars.back() - m.lowBars.front()) / span : 0.0;
  // The weights add up to 1. Full marks need no drift, 8 touches, 4 crossings, touches spread over
  // the whole box and 80 bars. Half the allowed drift, 6 touches, 2 crossings, a spread of 0.5 and
  // 40 bars give 0.15 + 0.18 + 0.1 + 0.08 + 0.05 = 0.56.
  const double score = 0.3 * clamp01(1 - drift / s.maxDrift) +
                       0.24 * clamp01((up_touches + low_touches) * 0.125) + 0.2 * clamp01(crossings * 0.25) +
                       0.16 * clamp01((su + sl) / 2) + 0.1 * clamp01(length / 80.0);
  // Without a candidate only the score is wanted, which spares copying the touch lists for every
  // length on every tick.
  if (candidate == nullptr) return score;
  *candidate = ChartOscBox();
  candidate->found = true;
  candidate->startBar = start;
  candidate->endBar = end;
  candidate->upper = m.upper;
  candidate->lower = m.lower;
  candidate->mid = m.mid;
  candidate->upperTouches = up_touches;
  candidate->lowerTouches = low_touches;
  // Moving empties m's lists, so a carried head must be finished with keep_lists, or its next tick
  // would find no touches.
  candidate->upperTouchBars = keep_lists ? m.upBars : std::move(m.upBars);
  candidate->lowerTouchBars = keep_lists ? m.lowBars : std::move(m.lowBars);
  candidate->score = score;
  return score;
}

// Measures and finishes in one go and leaves out the height test, so that a kept result can be
// tested again when the price moves. height_out is written only when the range is valid.
double ScoreBoxShape(const std::vector<KLineBar>& bars, int start, int end, const BoxSettings& s,
                     ChartOscBox& candidate, double& height_out, bool& band_used) {
  band_used = false;
  BoxHead m;
  MeasureBox(bars, start, end, s, m);
  if (!m.valid) return -1;
  height_out = m.height;
  return FinishBoxShape(m, start, end, bars[end].close, s, &candidate, band_used, false);
}

// Both limits are inclusive. The ratio is to the last close, so the answer for one box may change
// with each tick.
bool BoxHeightFits(double height, const BoxSettings& s) {
  return !(height / s.ref > s.maxHeightRatio || height / s.ref < s.minHeightRatio);
}

constexpr int kBoxBacks = 6;
constexpr int kBoxMinLength = 15;
constexpr int kBoxMaxLength = 160;

}  // namespace

// The cheap range and height tests come first, so most of the work is spared for boxes that cannot
// pass. A result of -1 may leave the candidate holding an earlier box, so the score must be
// checked before it is read.
double ScoreBoxCandidate(const std::vector<KLineBar>& bars, int start, int end, const BoxSettings& s,
                         ChartOscBox& candidate) {
  double upper = 0, lower = 0;
  if (!BoxRange(bars, start, end, s, upper, lower)) return -1;
  const double height = upper - lower;
  if (height <= 1e-9 || !BoxHeightFits(height, s)) return -1;
  double shape_height = 0;
  bool band_used = false;
  return ScoreBoxShape(bars, start, end, s, candidate, shape_height, band_used);
}

namespace {

// The box rules over `bars` (at least two): the mean true range of the last
// 30 bars and the last close as the reference price.
BoxSettings BoxSettingsOver(const std::vector<KLineBar>& bars) {
  const int count = static_cast<int>(bars.size());
  const int last = count - 1;
  BoxSettings settings;
  double tr_sum = 0;
  int tr_count = 0;
  // A true range needs the close before it, so the loop never starts below bar 1.
  for (int i = std::max(count - 30, 1); i <= last; ++i) {
    const double pc = bars[i - 1].close;
    // A gap counts: after a close of 100, a bar from 97 to 99 has a true range of 3, not 2.
    tr_sum +=
        std::max({bars[i].high - bars[i].low, std::fabs(bars[i].high - pc), std::fabs(bars[i].low - pc)});
    ++tr_count;
  }
  settings.avgTR = tr_count > 0 ? tr_sum / tr_count : 0.0;
  settings.ref = std::max(std::fabs(bars[last].close), 1e-6);
  return settings;
}

// The first close after the box beyond its edges by 2 % of its height.
void MarkBoxBreakout(const std::vector<KLineBar>& bars, ChartOscBox& box) {
  const int count = static_cast<int>(bars.size());
  // For a box from 100 to 110 the margin is 0.2, so a close must pass 110.2 or fall below 99.8.
  const double h = std::max(1e-9, box.upper - box.lower) * 0.02;
  for (int i = box.endBar + 1; i < count; ++i) {
    if (bars[i].close > box.upper + h) {
      box.breakoutDirection = 1;
      box.breakoutBar = i;
      break;
    }
    if (bars[i].close < box.lower - h) {
      box.breakoutDirection = 2;
      box.breakoutBar = i;
      break;
    }
  }
}

}  // namespace

// Scores boxes of 15 to 160 bars that end at the last bar or up to six bars before it, and keeps
// the best. Without m_lastBarOnly each box is scored from the bars. With it, the first run at a
// bar count fills the carry and the following ones reuse it, and boxes at the last bar are
// finished from the carried heads.
void ChartIndicators::FindOscillationBox() {
  m_oscBox = ChartOscBox();
  const int count = static_cast<int>(m_bars.size());
  if (count < 15) return;
  const int last = count - 1;
  const BoxSettings settings = BoxSettingsOver(m_bars);
  // Candidates that end before the last bar see a tick only through the price
  // (their height test) and the true range (their touch band, and only where
  // it is wider than the height's share): kept from tick to tick of one bar.
  auto& carry = m_tickCarry.box;
  const bool reuse = m_lastBarOnly && carry.bars == static_cast<size_t>(count);
  const bool band_moved = reuse && std::memcmp(&carry.avgTR, &settings.avgTR, sizeof(double)) != 0;
  if (!reuse) {
    carry.shapes.clear();
    carry.bars = 0;
  }
  const bool keep = m_lastBarOnly && !reuse;
  // The best candidate is pointed at, so the list must not move while it fills.
  if (keep) carry.shapes.reserve(kBoxBacks * (kBoxMaxLength - kBoxMinLength + 1));
  auto score_shape = [&](int start, int end, ChartTickCarry::Box::Shape& shape) {
    shape.score = ScoreBoxShape(m_bars, start, end, settings, shape.box, shape.height, shape.bandUsed);
  };
  // Candidates that end at the last bar read its close, which every tick moves,
  // and its range, which a tick inside it keeps: measured again only when the
  // range moves, and finished from each tick's close.
  if (m_lastBarOnly && (carry.headBars != static_cast<size_t>(count) || m_lastBarRangeMoved)) {
    carry.heads.clear();
    // Heads are stored by length, so heads[length - kBoxMinLength] finds them. The scoring loop
    // stops at bar 0 just as this one does and cannot index past them.
    for (int length = kBoxMinLength; length <= kBoxMaxLength && last - length + 1 >= 0; ++length) {
      MeasureBox(m_bars, last - length + 1, last, settings, carry.heads.emplace_back());
    }
    carry.headBars = static_cast<size_t>(count);
  }
  const double close = m_bars[last].close;
  const ChartOscBox* best_box = nullptr;
  BoxHead* best_measure = nullptr;  // a head candidate leads: its box is made at the end
  int best_start = 0;
  ChartOscBox best_head, candidate;
  double best = -1;
  size_t slot = 0;
  for (int back = 0; back <= kBoxBacks; ++back) {
    const int end = last - back;
    if (end < 14) break;
    for (int length = kBoxMinLength; length <= kBoxMaxLength; ++length) {
      const int start = end - length + 1;
      if (start < 0) break;
      double score = -1;
      const ChartOscBox* scored = &candidate;
      if (back == 0 && m_lastBarOnly) {
        BoxHead& head = carry.heads[length - kBoxMinLength];
        bool band_used = false;
        // The reference price moves with the close, so the height is tested on each tick although
        // the head itself is kept.
        if (head.valid && head.height > 1e-9 && BoxHeightFits(head.height, settings)) {
          score = FinishBoxShape(head, start, end, close, settings, nullptr, band_used, true);
        }
        if (score > best) {
          best = score;
          // Only the leading head and its start are noted; its box is built once, after the loop.
          best_measure = &head;
          best_start = start;
          best_box = nullptr;
        }
        continue;
      }
      if (back == 0) {
        score = ScoreBoxCandidate(m_bars, start, end, settings, candidate);
      } else if (reuse || keep) {
        if (keep) score_shape(start, end, carry.shapes.emplace_back());
        // Shapes are found by position alone, so filling and reusing must visit ends and lengths
        // in the same order and stop at the same places. The equal bar count ensures this.
        auto& shape = carry.shapes[slot++];
        if (band_moved && shape.bandUsed) {
          // The band is the height's share under both true ranges, or it moved.
          const double share = settings.bandRatio * shape.height;
          // With a share of 3, a true range going from 4 to 5 leaves the band at 3 and the score
          // stands; going to 7 makes the band 3.5 and the box is scored again.
          if (share < 0.5 * carry.avgTR || share < 0.5 * settings.avgTR) score_shape(start, end, shape);
        }
        if (shape.score >= 0 && BoxHeightFits(shape.height, settings)) score = shape.score;
        scored = &shape.box;
      } else {
        score = ScoreBoxCandidate(m_bars, start, end, settings, candidate);
      }
      if (score < 0) continue;
      // Each bar between the box's end and the last bar costs 6 %: a score of 0.6 three bars back
      // counts as 0.492.
      score *= 1 - 0.06 * back;
      if (score > best) {
        best = score;
        best_measure = nullptr;
        // The shared candidate is overwritten by the next box and has to be copied, while a
        // carried shape stays in place and can be pointed at.
        if (scored == &candidate) {
          best_head = candidate;
          best_box = &best_head;
        } else {
          best_box = scored;
        }
      }
    }
  }
  if (m_lastBarOnly) {
    // Updated only after the loop, which still needs the previous true range to tell whether a
    // band moved.
    carry.bars = static_cast<size_t>(count);
    carry.avgTR = settings.avgTR;
  }
  if (best_measure != nullptr) {
    bool band_used = false;
    FinishBoxShape(*best_measure, best_start, last, close, settings, &best_head, band_used, true);
    best_box = &best_head;
  }
  if (best_box == nullptr || !best_box->found) return;
  // The breakout is marked on a copy, because it depends on later closes and must not stay in a
  // carried shape.
  ChartOscBox box = *best_box;
  MarkBoxBreakout(m_bars, box);
  m_oscBox = std::move(box);
}

namespace {

// 1-2-3 runs of six points starting at from .. to - 1, of one kind, in order.
void FindRule123Runs(const std::vector<KLineBar>& bars, const std::vector<ChartSwingPoint>& alt, int kind,
                     int from, int to, std::vector<Rule123Pattern>& out) {
  const int count = static_cast<int>(bars.size());
  const int n = static_cast<int>(alt.size());
  const bool top = kind == 0;
  auto to_point = [](const ChartSwingPoint& p) { return PatternPoint{p.barIndex, p.price}; };
  auto line_at = [](const ChartSwingPoint& r0, const ChartSwingPoint& r2, int bar) {
    return r2.price + (bar - r2.barIndex) * (r2.price - r0.price) / (r2.barIndex - r0.barIndex);
  };
  for (int s = from; s < to && s + 5 < n; ++s) {
    const ChartSwingPoint* r = &alt[s];
    // Top reads low, high, low, high, low, high; bottom the mirror.
    if (r[0].isHigh != !top) continue;
    bool alternate = true;
    for (int k = 0; k < 6; ++k) {
      if (r[k].isHigh != ((k % 2 == 1) == top)) alternate = false;
    }
    if (!alternate) continue;
    // The line through the first and third points is extended to the fifth, which must have
    // crossed it. For a top with lows of 100 at bar 10 and 104 at bar 20, the line stands at 108
    // at bar 30 and the fifth point must be below that.
    const double line = line_at(r[0], r[2], r[4].barIndex);
    const bool shape = top ? (r[2].price > r[0].price && r[3].price > r[1].price && r[5].price < r[3].price &&
                              r[4].price < line)
                           : (r[2].price < r[0].price && r[3].price < r[1].price && r[5].price > r[3].price &&
                              r[4].price > line);
    if (!shape) continue;
    // The signal is looked for only up to the next swing point, or to the end of the bars. Without
    // one the pattern is still stored, with a signal bar of -1.
    const int limit = std::min(count, s + 6 < n ? alt[s + 6].barIndex : count);
    PatternPoint signal{-1, 0};
    for (int b = r[5].barIndex + 1; b < limit; ++b) {
      const double c = bars[b].close;
      if (top ? c < r[4].price : c > r[4].price) {
        signal = {b, c};
        break;
      }
    }
    out.push_back({kind, to_point(r[0]), to_point(r[2]), to_point(r[4]), to_point(r[5]), to_point(r[3]),
                   to_point(r[4]), signal});
  }
}

// 2B pairs of one kind whose second point sits at from .. to - 1, in order.
void FindRule2BPairs(const std::vector<KLineBar>& bars, const std::vector<ChartSwingPoint>& alt, int kind,
                     int from, int to, std::vector<Rule2BPattern>& out) {
  const int count = static_cast<int>(bars.size());
  const bool top = kind == 0;
  const ChartSwingPoint* prev = nullptr;
  // Finds the last point of this kind before the range, so that searching two adjoining ranges
  // gives the same pairs as searching them in one go.
  for (int j = std::min(from, static_cast<int>(alt.size())) - 1; j >= 0; --j) {
    if (alt[j].isHigh == top) {
      prev = &alt[j];
      break;
    }
  }
  for (int j = from; j < to && j < static_cast<int>(alt.size()); ++j) {
    const ChartSwingPoint& point = alt[j];
    if (point.isHigh != top) continue;
    if (prev != nullptr) {
      const ChartSwingPoint& a = *prev;
      const ChartSwingPoint& b = point;
      // The second point must pass the first by at most 3 %: after a top at 100, 102 qualifies and
      // 104 does not.
      const bool beyond = top ? (b.price > a.price && (b.price - a.price) / a.price <= 0.03)
                              : (b.price < a.price && (a.price - b.price) / a.price <= 0.03);
      if (beyond) {
        // A close back across the first point's price must come within nine bars after the second
        // point, otherwise no pattern is stored.
        const int limit = std::min(count, b.barIndex + 10);
        for (int bar = b.barIndex + 1; bar < limit; ++bar) {
          const double c = bars[bar].close;
          if (top ? c < a.price : c > a.price) {
            out.push_back({kind, a.barIndex, a.price, b.barIndex, b.price, bar, c});
            break;
          }
        }
      }
    }
    prev = &point;
  }
}

}  // namespace

// A swing point at bar i reads bars i - 5 .. i + 5, so the last bar reaches only
// the last point candidate. A tick restores the list of the points before it
// and the patterns that read neither that tail nor the last bar's close, and
// redoes the rest.
void ChartIndicators::DetectRule123And2B() {
  m_rule123Patterns.clear();
  m_rule2BPatterns.clear();
  const int count = static_cast<int>(m_bars.size());
  auto& carry = m_tickCarry.rules;
  const bool step = m_lastBarOnly && carry.bars == m_bars.size();
  if (!step) carry = ChartTickCarry::Rules();
  if (count < 30) return;
  auto& alt = carry.alt;
  size_t points = 0;
  // Points come in bar order, the high before the low of one bar.
  auto take_point = [&](int i) {
    bool is_high = true, is_low = true;
    // Only a strictly more extreme neighbour rules a bar out, so bars with equal highs can each
    // pass; PushAlternating then keeps the first.
    for (int k = i - 5; k <= i + 5; ++k) {
      if (k == i) continue;
      if (m_bars[i].high < m_bars[k].high) is_high = false;
      if (m_bars[i].low > m_bars[k].low) is_low = false;
    }
    if (is_high) {
      PushAlternating(alt, {i, m_bars[i].high, true});
      ++points;
    }
    if (is_low) {
      PushAlternating(alt, {i, m_bars[i].low, false});
      ++points;
    }
  };
  if (step) {
    // Cutting to the old size drops a point the last tick added, and altBack undoes one it
    // replaced. Both are needed, since a tick can do either.
    alt.resize(carry.altSize);
    if (!alt.empty()) alt.back() = carry.altBack;
    points = carry.points;
  } else {
    // Stops one short of the last candidate, count - 6, whose window reaches the last bar. With 30
    // bars this takes 5 to 23, and bar 24 is left for take_point below.
    for (int i = 5; i < count - 6; ++i) take_point(i);
    carry.altSize = alt.size();
    if (!alt.empty()) carry.altBack = alt.back();
    carry.points = points;
    const int kept = static_cast<int>(alt.size()) - 1;  // points before the one the tick may replace
    // A run starting at s reads points up to s + 6, which must all lie before the replaceable one.
    // With 12 points, kept is 11 and runs from 0 to 4 are fixed, the last reading point 10.
    carry.fixedRuns = std::max(0, kept - 6);
    // A pair reads closes up to nine bars after its second point, so it is fixed once that stretch
    // ends before the last bar.
    int pairs = 0;
    while (pairs < kept && alt[pairs].barIndex + 10 < count) ++pairs;
    carry.fixedPairs = pairs;
    for (int kind = 0; kind <= 1; ++kind) {
      FindRule123Runs(m_bars, alt, kind, 0, carry.fixedRuns, carry.rule123[kind]);
      FindRule2BPairs(m_bars, alt, kind, 0, carry.fixedPairs, carry.rule2B[kind]);
    }
    carry.bars = m_bars.size();
  }
  // Runs after the carry was saved or restored, so the carried list never contains what the last
  // bar decided.
  take_point(count - 6);
  if (points < 4) return;
  const int n = static_cast<int>(alt.size());
  for (int kind = 0; kind <= 1; ++kind) {
    const auto& fixed = carry.rule123[kind];
    m_rule123Patterns.insert(m_rule123Patterns.end(), fixed.begin(), fixed.end());
    // The fixed runs of a kind go in first and the rest follow from where they ended, which keeps
    // the order of a single full search.
    FindRule123Runs(m_bars, alt, kind, carry.fixedRuns, n, m_rule123Patterns);
  }
  for (int kind = 0; kind <= 1; ++kind) {
    const auto& fixed = carry.rule2B[kind];
    m_rule2BPatterns.insert(m_rule2BPatterns.end(), fixed.begin(), fixed.end());
    FindRule2BPairs(m_bars, alt, kind, carry.fixedPairs, n, m_rule2BPatterns);
  }
}

}  // namespace quorvel::chart
