// Chan-theory structure: merged bars, fractals, strokes, pivots, EMA trend
// runs, buy-low and sell-high points, Fibonacci-window extremes and bands.
#include <algorithm>
#include <cmath>
#include <span>

#include "chart/kline_charts.h"
#include "indicators/indicator_kernels.h"

namespace quorvel::chart {
namespace {

// Window extremes cut at index 0; n < 2 gives the input.
std::vector<double> Highest(const std::vector<double>& x, int n) {
  return n < 2 ? x : indicators::RollingHighest(x, n);
}
std::vector<double> Lowest(const std::vector<double>& x, int n) {
  return n < 2 ? x : indicators::RollingLowest(x, n);
}

// The newest value weighs n and the oldest 1, divided by their sum n(n+1)/2. With n = 2 the result
// is (2 * x[idx] + x[idx - 1]) / 3. The index must be at least n - 1, or idx - k wraps round below
// zero.
double WeightedAt(const std::vector<double>& x, size_t idx, int n) {
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += (n - k) * x[idx - k];
  return sum / (n * (n + 1) / 2.0);
}

// The first n - 1 entries have no full window and keep the input's value, so the output has the
// input's length and can be indexed by bar. The last-bar step calls WeightedAt for its single
// entry and so gets the same number as this pass.
std::vector<double> WeightedAverage(const std::vector<double>& x, int n) {
  std::vector<double> out = x;
  for (size_t idx = n - 1; idx < x.size(); ++idx) out[idx] = WeightedAt(x, idx, n);
  return out;
}

// Places the value inside its window on a scale of 0 to 100: with lo 10, hi 14 and a value of 13
// the result is 75. A flat window gives 50, which also avoids dividing by zero.
double Stochastic(const std::vector<double>& typical, size_t idx, double hi, double lo) {
  const double range = hi - lo;
  return range > 1e-8 ? (typical[idx] - lo) / range * 100 : 50;
}

// A denominator near zero, as when the closes do not move, gives 0 instead of a division by zero.
double TrueStrength(double num, double den) {
  return std::fabs(den) > 1e-10 ? 100 * num / den : 0.0;
}

// A run needs at least 8 bars to stand as a segment: bars 10 to 17 differ by 7 and are pushed,
// bars 10 to 16 are folded into the segment before. The very first run is pushed whatever its
// length, as there is nothing to fold it into.
void FoldTrendRun(std::vector<ChanTrendSegment>& segments, const ChanTrendSegment& run) {
  if (run.endBar - run.startBar >= 7 || segments.empty()) {
    segments.push_back(run);
  } else {
    // Just the end bar moves; the segment keeps its own direction and starting value even when the
    // folded run went the other way. Two neighbouring segments can therefore have the same
    // direction, with a short opposite run swallowed between them.
    segments.back().endBar = run.endBar;
  }
}

// Fractals come in bar order: look only at those within 5 bars.
bool NearFractal(const std::vector<ChanFractal>& fractals, int kind, int bar) {
  // The binary search relies on ascending bar indexes. The range is closed at both ends and
  // reaches 5 bars past `bar` too, so a fractal found later can change the answer for an earlier
  // bar.
  auto it = std::lower_bound(fractals.begin(), fractals.end(), bar - 5,
                             [](const ChanFractal& f, int value) { return f.barIndex < value; });
  for (; it != fractals.end() && it->barIndex <= bar + 5; ++it) {
    if (it->kind == kind) return true;
  }
  return false;
}

// Kinds 0 and 1 from bar `from` on: the fast line crossing the slow one low
// (high) near a bottom (top) fractal, at least 15 bars after the last of its kind.
template <typename NearFractal>
void ScanPrimary(const std::vector<double>& fast, const std::vector<double>& slow,
                 const std::vector<double>& low, const std::vector<double>& high, int from, int& last0,
                 int& last1, std::vector<ChanSignal>& out, int& before_last0, int& before_last1,
                 NearFractal&& near_fractal) {
  const int count = static_cast<int>(fast.size());
  // Each test reads bar m - 1, so `from` must be at least 1; the callers pass 2 or the last bar.
  for (int m = from; m < count; ++m) {
    // Taken on reaching the last bar, before that bar can move the spacing marks. A later tick
    // repeats the test of the last bar from these values, so a signal found there by an earlier
    // tick does not block it.
    if (m + 1 == count) before_last0 = last0, before_last1 = last1;
    // A crossing means strictly above now and at or below one bar ago. The marks start at -30, so
    // the 15-bar spacing cannot hold back the first signal: at bar 2 the distance is already 32.
    // The fractal search comes last because it costs the most.
    if (fast[m] > slow[m] && slow[m - 1] >= fast[m - 1] && fast[m] < 20 && m - last0 >= 15 &&
        near_fractal(2, m)) {
      out.push_back({0, m, low[m]});
      last0 = m;
    }
    if (slow[m] > fast[m] && fast[m - 1] >= slow[m - 1] && fast[m] > 80 && m - last1 >= 15 &&
        near_fractal(1, m)) {
      out.push_back({1, m, high[m]});
      last1 = m;
    }
  }
}

// Candidates already in (bar, kind) order.
std::vector<ChanSignal> RemoveSortedConflicts(const std::vector<ChanSignal>& candidates) {
  std::vector<bool> kept(candidates.size(), true);
  auto is_buy = [](int kind) { return kind == 0 || kind == 2; };
  auto is_primary = [](int kind) { return kind == 0 || kind == 1; };
  for (size_t a = 0; a < candidates.size(); ++a) {
    if (!kept[a]) continue;
    // The candidates ascend by bar, so the first one more than 5 bars away ends the search for
    // this candidate.
    for (size_t b = a + 1; b < candidates.size() && candidates[b].barIndex - candidates[a].barIndex <= 5;
         ++b) {
      // Kinds 0 and 2 are one side, 1 and 3 the other; two candidates on the same side do not
      // conflict, however close they are.
      if (!kept[b] || is_buy(candidates[a].kind) == is_buy(candidates[b].kind)) continue;
      const bool a_primary = is_primary(candidates[a].kind);
      const bool b_primary = is_primary(candidates[b].kind);
      // An opposite primary candidate beats an earlier secondary one; in the other pairings the
      // earlier candidate stays. Kind 2 at bar 40 loses to kind 1 at bar 43, but wins against kind
      // 3 at bar 43.
      if (!a_primary && b_primary) {
        kept[a] = false;
      } else {
        kept[b] = false;
      }
    }
  }
  std::vector<ChanSignal> out;
  for (size_t idx = 0; idx < candidates.size(); ++idx) {
    if (kept[idx]) out.push_back(candidates[idx]);
  }
  return out;
}

void SortSignals(std::vector<ChanSignal>& candidates) {
  // Equal bars keep a fixed (bar, kind) order, so the result never depends on the sort.
  std::stable_sort(candidates.begin(), candidates.end(), [](const ChanSignal& a, const ChanSignal& b) {
    return a.barIndex != b.barIndex ? a.barIndex < b.barIndex : a.kind < b.kind;
  });
}

}  // namespace

// Slides over each three strokes in a row and takes the price range they share: the lowest of
// their tops down to the highest of their bottoms. Strokes 10 to 20, 20 to 14 and 14 to 24 have
// tops 20, 20, 24 and bottoms 10, 14, 14, so the zone is 14 to 20. Fewer than three strokes give
// no pivot.
std::vector<ChanPivot> BuildChanPivots(const std::vector<ChanStroke>& strokes) {
  std::vector<ChanPivot> pivots;
  for (size_t m = 0; m + 2 < strokes.size(); ++m) {
    double upper = 1e300, lower = -1e300;
    for (size_t s = m; s <= m + 2; ++s) {
      upper = std::min(upper, std::max(strokes[s].start.price, strokes[s].end.price));
      lower = std::max(lower, std::min(strokes[s].start.price, strokes[s].end.price));
    }
    // Ranges that merely touch, with upper equal to lower, do not count as an overlap.
    if (!(upper > lower)) continue;
    const int start_bar = strokes[m].start.barIndex;
    const int end_bar = strokes[m + 2].end.barIndex;
    bool absorbed = false;
    for (auto& pivot : pivots) {
      // Both comparisons include equality, so a triple starting on the very bar where a pivot ends
      // joins it. The first pivot that meets the triple in time takes it: its bars widen while its
      // price zone narrows. The two stroke numbers stay those of the triple that created the
      // pivot.
      if (pivot.endBar >= start_bar && end_bar >= pivot.startBar) {
        pivot.startBar = std::min(pivot.startBar, start_bar);
        pivot.endBar = std::max(pivot.endBar, end_bar);
        pivot.upper = std::min(pivot.upper, upper);
        pivot.lower = std::max(pivot.lower, lower);
        absorbed = true;
        break;
      }
    }
    if (!absorbed)
      pivots.push_back({static_cast<int>(m), static_cast<int>(m + 2), start_bar, end_bar, upper, lower});
  }
  return pivots;
}

// Takes its list by value because it sorts it; the caller's order does not matter and stays as it
// was.
std::vector<ChanSignal> RemoveSignalConflicts(std::vector<ChanSignal> candidates) {
  SortSignals(candidates);
  return RemoveSortedConflicts(candidates);
}

namespace {

// Runs of a rising or falling EMA(14) over the first `count` bars, folded into trend segments; the carry
// keeps the open run and the segments before the last bar.
void FoldTrendRuns(const std::vector<double>& ema14, int count, std::vector<ChanTrendSegment>& segments,
                   ChartTickCarry::Chan& carry) {
  std::vector<ChanTrendSegment> runs;
  size_t runs_before_last = 0;
  for (int m = 0; m < count; ++m) {
    // The carry must hold the runs as they stood without the last bar, so this comes before that
    // bar is added. It reads the newest run, so `count` must be at least 2; the caller returns
    // earlier below 20 bars.
    if (m + 1 == count) {
      runs_before_last = runs.size();
      carry.openRun = runs.back();
    }
    double slope = 0;
    // The first bar, and one whose previous average is practically zero, keep a slope of 0. Zero
    // counts as rising below, so a flat average continues or starts a rising run.
    if (m > 0 && ema14[m - 1] > 1e-8) slope = (ema14[m] - ema14[m - 1]) / ema14[m - 1] * 100;
    const bool rising = slope >= 0;
    if (runs.empty() || runs.back().rising != rising) {
      runs.push_back({m, m, ema14[m], rising});
    } else {
      runs.back().endBar = m;
    }
  }
  for (size_t idx = 0; idx < runs.size(); ++idx) {
    // Stops the copy just short of the run that was open at the bar before the last. That run can
    // still grow past the 8-bar limit with the next tick, so the step folds it again itself from
    // carry.openRun.
    if (idx + 1 == runs_before_last) carry.segments = segments;
    FoldTrendRun(segments, runs[idx]);
  }
}

}  // namespace

void ChartIndicators::ComputeChanAnalysis(bool range_kept) {
  const int bar_count = static_cast<int>(m_bars.size());
  auto& chan = m_tickCarry.chan;
  // The short path needs a carry built for exactly this number of bars, so a newly added bar leads
  // to a full pass. If the last bar's range moved, the carry must also say that the structure can
  // be stepped.
  if (m_lastBarOnly && bar_count >= 20 && chan.bars == static_cast<size_t>(bar_count) &&
      (range_kept || chan.structure)) {
    // The structure goes first, because the step after it looks up the fractals that this one
    // replaces.
    if (!range_kept) StepChanStructure();
    StepChanLastBar(!range_kept);
    return;
  }
  // Marks the carry as unusable until the full pass has filled it. A return for too few bars
  // leaves it at 0, so the next call cannot step from old lines.
  chan.bars = 0;
  // A full pass with the range kept does not rebuild the structure's carry, so this stays false
  // and the next tick that moves the range takes the full pass.
  chan.structure = false;
  if (!range_kept) {
    m_chanMergedBars.clear();
    m_chanFractals.clear();
    m_chanStrokes.clear();
    m_chanPivots.clear();
    m_fibExtremes.clear();
  }
  m_chanSignals.clear();
  m_chanTrendSegments.clear();
  const int count = static_cast<int>(m_bars.size());
  if (count < 20) return;
  const auto& high = m_highs;
  const auto& low = m_lows;
  const auto& close = m_closes;
  // Has to run before the scan for kinds 0 and 1, which accepts a crossing only near one of these
  // fractals.
  if (!range_kept) ComputeChanStructure();
  auto& carry = m_tickCarry.chan;

  // 5. Fast and slow lines.
  std::vector<double> typical(count);
  for (int idx = 0; idx < count; ++idx) typical[idx] = (2 * close[idx] + high[idx] + low[idx]) / 4;
  // The last-bar step reads a window of the same 5 values directly; the two lengths must stay
  // equal, or a tick would give another result than a full pass.
  const auto t_hi = Highest(typical, 5);
  const auto t_lo = Lowest(typical, 5);
  std::vector<double> stoch(count);
  for (int idx = 0; idx < count; ++idx) stoch[idx] = Stochastic(typical, idx, t_hi[idx], t_lo[idx]);
  auto fast = WeightedAverage(stoch, 2);
  std::vector<double> pre(count);
  pre[0] = fast[0];
  // Leans on the previous bar, so this line trails the fast one and the two can cross. With fast
  // values 10 and then 30 it gives 6.18 + 11.46 = 17.64.
  for (int idx = 1; idx < count; ++idx) pre[idx] = 0.618 * fast[idx - 1] + 0.382 * fast[idx];
  auto slow = WeightedAverage(pre, 2);

  // 6. Kinds 0 and 1.
  std::vector<ChanSignal> candidates;
  auto near_fractal = [&](int kind, int bar) { return NearFractal(m_chanFractals, kind, bar); };
  int last0 = -30, last1 = -30;
  ScanPrimary(fast, slow, low, high, 2, last0, last1, candidates, carry.last0, carry.last1, near_fractal);
  // 7. EMA trend segments.
  auto ema14 = ComputeChartEma(close, 14);
  FoldTrendRuns(ema14, count, m_chanTrendSegments, carry);
  // Marks where the first scan's candidates end, so that the carry can hold the two scans apart.
  const size_t primary_count = candidates.size();
  // 9. Momentum index, kinds 2 and 3.
  std::vector<double> d(count, 0.0), ad(count, 0.0);
  for (int idx = 1; idx < count; ++idx) {
    d[idx] = close[idx] - close[idx - 1];
    ad[idx] = std::fabs(d[idx]);
  }
  auto num_inner = ComputeChartEma(d, 6);
  auto num = ComputeChartEma(num_inner, 6);
  auto den_inner = ComputeChartEma(ad, 6);
  auto den = ComputeChartEma(den_inner, 6);
  std::vector<double> tsi(count, 0.0), g(count);
  for (int idx = 0; idx < count; ++idx) tsi[idx] = TrueStrength(num[idx], den[idx]);
  g[0] = tsi[0];
  for (int idx = 1; idx < count; ++idx) g[idx] = (tsi[idx - 1] + tsi[idx]) / 2;
  if (count > 10) {
    int last2 = -30, last3 = -30;
    for (int i = 10; i < count; ++i) {
      if (i + 1 == count) carry.last2 = last2, carry.last3 = last3;
      bool not_above = true, not_below = true;
      for (int k = i - 9; k < i; ++k) {
        if (tsi[i] > tsi[k]) not_above = false;
        if (tsi[i] < tsi[k]) not_below = false;
      }
      if (not_above && tsi[i] < -10 && tsi[i] > g[i] && g[i - 1] >= tsi[i - 1] && i - last2 >= 15) {
        candidates.push_back({2, i, low[i]});
        last2 = i;
      }
      if (not_below && tsi[i] > 60 && g[i] > tsi[i] && tsi[i - 1] >= g[i - 1] && i - last3 >= 15) {
        candidates.push_back({3, i, high[i]});
        last3 = i;
      }
    }
  }
  // 10. Conflict removal.
  // What a tick into the last bar steps from: each scan's candidates before it.
  auto before_last = [&](size_t from, size_t to) {
    std::vector<ChanSignal> out;
    for (size_t idx = from; idx < to; ++idx) {
      // Leaves out signals on the last bar itself, since the next tick decides those anew.
      if (candidates[idx].barIndex + 1 < count) out.push_back(candidates[idx]);
    }
    return out;
  };
  // Both slices must be cut before the sort below, which mixes the two scans and makes
  // primary_count meaningless.
  carry.primary = before_last(0, primary_count);
  carry.secondary = before_last(primary_count, candidates.size());
  SortSignals(candidates);
  m_chanSignals = RemoveSortedConflicts(candidates);
  // The whole lines move into the carry, so a tick can rewrite their last entry from the entries
  // before it. Nothing below may read the local vectors again.
  carry.typical = std::move(typical);
  carry.stoch = std::move(stoch);
  carry.fast = std::move(fast);
  carry.pre = std::move(pre);
  carry.slow = std::move(slow);
  carry.ema14 = std::move(ema14);
  carry.d = std::move(d);
  carry.ad = std::move(ad);
  carry.numInner = std::move(num_inner);
  carry.num = std::move(num);
  carry.denInner = std::move(den_inner);
  carry.den = std::move(den);
  carry.tsi = std::move(tsi);
  carry.g = std::move(g);
  // Set last, once all the lines are in place; this is what lets the next tick take the short
  // path.
  carry.bars = static_cast<size_t>(count);
}

// The close-driven steps for the last bar alone, from the lines and lists as
// they stood at the bar before it; highs and lows (so the structure) are unchanged.
void ChartIndicators::StepChanLastBar(bool fractals_moved) {
  auto& c = m_tickCarry.chan;
  const int count = static_cast<int>(m_bars.size());
  // Each line is overwritten at index m from inputs at m and from earlier entries that stay
  // untouched. Many ticks into one bar therefore do not add up, and the result depends on the
  // bar's present values alone.
  const int m = count - 1;
  const auto& high = m_highs;
  const auto& low = m_lows;
  const auto& close = m_closes;
  c.typical[m] = (2 * close[m] + high[m] + low[m]) / 4;
  // Includes the typical price written just above. The order goes on like this: stoch, fast, pre
  // and slow each read the entry at m of the line before them.
  const std::span<const double> window(c.typical.data() + m - 4, 5);
  c.stoch[m] = Stochastic(c.typical, m, indicators::WindowHighest(window), indicators::WindowLowest(window));
  c.fast[m] = WeightedAt(c.stoch, m, 2);
  c.pre[m] = 0.618 * c.fast[m - 1] + 0.382 * c.fast[m];
  c.slow[m] = WeightedAt(c.pre, m, 2);
  std::vector<ChanSignal> primary, secondary = c.secondary;
  auto near_fractal = [&](int kind, int bar) { return NearFractal(m_chanFractals, kind, bar); };
  // Fractals near the end may have moved with the range: then kinds 0 and 1 scan again.
  int last0 = c.last0, last1 = c.last1;
  int from = m;
  // The fractal search looks 5 bars ahead, so a moved fractal can admit or reject a crossing
  // before the last bar, and that shifts the 15-bar spacing of later ones. The scan therefore
  // starts over with the full pass's starting values.
  if (fractals_moved) {
    last0 = last1 = -30;
    from = 2;
  } else {
    primary = c.primary;
  }
  int before0 = c.last0, before1 = c.last1;
  ScanPrimary(c.fast, c.slow, low, high, from, last0, last1, primary, before0, before1, near_fractal);
  // The scan has set these to the marks before the last bar, not after it, so the next tick again
  // tests that bar from the same state.
  c.last0 = before0, c.last1 = before1;
  if (fractals_moved) {
    c.primary.clear();
    for (const auto& signal : primary) {
      // A signal on the last bar stays out of the carry; otherwise a following tick with the range
      // kept would start with it and could list it twice.
      if (signal.barIndex < m) c.primary.push_back(signal);
    }
  }

  c.ema14[m] = ChartEmaStep(c.ema14[m - 1], close[m], 14);
  double slope = 0;
  if (c.ema14[m - 1] > 1e-8) slope = (c.ema14[m] - c.ema14[m - 1]) / c.ema14[m - 1] * 100;
  const bool rising = slope >= 0;
  // Starts from a copy of the segments before the open run, which undoes what an earlier tick
  // folded in.
  m_chanTrendSegments = c.segments;
  ChanTrendSegment open = c.openRun;
  // With an open run of bars 30 to 36 and last bar 37, the same direction makes it 30 to 37, long
  // enough for its own segment. A turn leaves it at 36, so it is folded into the segment before,
  // and the new one-bar run then extends that segment to 37.
  if (open.rising == rising) {
    open.endBar = m;
    FoldTrendRun(m_chanTrendSegments, open);
  } else {
    FoldTrendRun(m_chanTrendSegments, open);
    FoldTrendRun(m_chanTrendSegments, {m, m, c.ema14[m], rising});
  }

  c.d[m] = close[m] - close[m - 1];
  c.ad[m] = std::fabs(c.d[m]);
  // The averages are nested: each inner one must have its value at m before the outer one steps
  // over it.
  c.numInner[m] = ChartEmaStep(c.numInner[m - 1], c.d[m], 6);
  c.num[m] = ChartEmaStep(c.num[m - 1], c.numInner[m], 6);
  c.denInner[m] = ChartEmaStep(c.denInner[m - 1], c.ad[m], 6);
  c.den[m] = ChartEmaStep(c.den[m - 1], c.denInner[m], 6);
  auto& tsi = c.tsi;
  auto& g = c.g;
  tsi[m] = TrueStrength(c.num[m], c.den[m]);
  g[m] = (tsi[m - 1] + tsi[m]) / 2;
  if (count > 10) {
    const int i = m;
    bool not_above = true, not_below = true;
    for (int k = i - 9; k < i; ++k) {
      if (tsi[i] > tsi[k]) not_above = false;
      if (tsi[i] < tsi[k]) not_below = false;
    }
    if (not_above && tsi[i] < -10 && tsi[i] > g[i] && g[i - 1] >= tsi[i - 1] && i - c.last2 >= 15)
      secondary.push_back({2, i, low[i]});
    if (not_below && tsi[i] > 60 && g[i] > tsi[i] && tsi[i - 1] >= g[i - 1] && i - c.last3 >= 15)
      secondary.push_back({3, i, high[i]});
  }
  std::vector<ChanSignal> candidates(primary.size() + secondary.size());
  // Both lists are already in (bar, kind) order, so a merge gives the order SortSignals would give
  // without sorting all of them again at each tick.
  std::merge(primary.begin(), primary.end(), secondary.begin(), secondary.end(), candidates.begin(),
             [](const ChanSignal& a, const ChanSignal& b) {
               return a.barIndex != b.barIndex ? a.barIndex < b.barIndex : a.kind < b.kind;
             });
  m_chanSignals = RemoveSortedConflicts(candidates);
}

namespace {

// Containment merging of bar r into the merged list.
void MergeBar(std::vector<ChanMergedBar>& merged, const std::vector<double>& high,
              const std::vector<double>& low, int r) {
  ChanMergedBar& b = merged.back();
  // Either bar may contain the other, and equal highs or lows count as contained. The merged list
  // must not be empty.
  const bool contains = (high[r] >= b.high && low[r] <= b.low) || (high[r] <= b.high && low[r] >= b.low);
  if (contains) {
    int dir = b.direction;
    // The first merged bar is pushed with direction 0, and while it is alone it merges upwards.
    if (dir == 0) dir = merged.size() >= 2 ? (b.high > merged[merged.size() - 2].high ? 1 : -1) : 1;
    // Upwards keeps the higher high and the higher low, downwards the lower of both. A bar of
    // 20/10 taking in one of 18/12 becomes 20/12 going up and 18/10 going down.
    if (dir > 0) {
      b.high = std::max(b.high, high[r]);
      b.low = std::max(b.low, low[r]);
    } else {
      b.high = std::min(b.high, high[r]);
      b.low = std::min(b.low, low[r]);
    }
    // Fractals take this as their bar index, so a fractal sits on the last bar merged in, which
    // need not be the one that made the extreme.
    b.lastBar = r;
  } else {
    // Without containment the high and the low have both moved the same way, so the high alone
    // settles the direction.
    const int dir = high[r] > b.high ? 1 : (low[r] < b.low ? -1 : 0);
    merged.push_back({r, r, high[r], low[r], dir});
  }
}

// Fractals of merged bars [from, size - 1).
void FindFractals(const std::vector<ChanMergedBar>& merged, size_t from, std::vector<ChanFractal>& out) {
  // A fractal needs a neighbour on both sides, so the newest merged bar cannot be one yet, and a
  // start of 0 is raised to 1. Results are appended, so the caller must first cut the list back to
  // the fractals before `from`.
  for (size_t l = std::max<size_t>(from, 1); l + 1 < merged.size(); ++l) {
    const auto& p = merged[l - 1];
    const auto& m = merged[l];
    const auto& n = merged[l + 1];
    // The high and the low must both stand strictly beyond those of the two neighbours; an equal
    // value on either side rules the fractal out. Kind 1 takes its high as price, kind 2 its low.
    if (m.high > p.high && m.high > n.high && m.low > p.low && m.low > n.low) {
      out.push_back({1, static_cast<int>(l), m.lastBar, m.high, m.low, m.high});
    } else if (m.low < p.low && m.low < n.low && m.high < p.high && m.high < n.high) {
      out.push_back({2, static_cast<int>(l), m.lastBar, m.high, m.low, m.low});
    }
  }
}

// The kept-fractal chain over fractals [from, to).
void KeepFractals(const std::vector<ChanFractal>& fractals, size_t from, size_t to,
                  std::vector<ChanFractal>& kept) {
  for (size_t idx = from; idx < to; ++idx) {
    const ChanFractal& f = fractals[idx];
    // The chain needs a first entry to compare with. Just its back is replaced or followed by a
    // new one, so a copy of the chain taken between two calls can be continued later.
    ChanFractal& k = kept.back();
    const bool beyond = f.kind == 1 ? f.price > k.price : f.price < k.price;
    if (f.kind == k.kind) {
      if (beyond) k = f;
    } else if (f.mergedIndex - k.mergedIndex >= 4) {
      // A fractal of the other kind at least 4 merged bars on extends the chain if it lies on the
      // right side: after a top at 50, a bottom at 44 is appended. One that does not lie beyond is
      // dropped.
      if (beyond) kept.push_back(f);
    } else if (beyond) {
      k = f;
    }
  }
}

std::vector<ChanStroke> StrokesOf(const std::vector<ChanFractal>& kept) {
  std::vector<ChanStroke> strokes;
  // Each stroke starts at the fractal where the one before ended, so n kept fractals give n - 1
  // strokes.
  for (size_t s = 1; s < kept.size(); ++s) strokes.push_back({kept[s - 1], kept[s]});
  return strokes;
}

constexpr int kFibPeriods[] = {5, 13, 34, 55, 89, 144, 233};

// The band's value at the last bar: its window's extreme, shortened at the start.
double LastExtreme(const std::vector<double>& x, int n, bool highest) {
  const size_t last = x.size() - 1;
  if (n < 2) return x[last];
  // With 40 bars and n = 34 the window is bars 6 to 39; with 20 bars it is cut to bars 0 to 19.
  // This matches the full pass, whose windows are also cut at the start.
  const size_t from = last + 1 >= static_cast<size_t>(n) ? last + 1 - n : 0;
  const std::span<const double> window(x.data() + from, last + 1 - from);
  return highest ? indicators::WindowHighest(window) : indicators::WindowLowest(window);
}

}  // namespace

// Steps that read highs and lows only: merged bars, fractals, strokes, pivots,
// the 34/55 bands and the Fibonacci-window extremes.
void ChartIndicators::ComputeChanStructure() {
  const int count = static_cast<int>(m_bars.size());
  const auto& high = m_highs;
  const auto& low = m_lows;
  auto& carry = m_tickCarry.chan;
  // 1. Containment merging.
  auto& merged = m_chanMergedBars;
  // The lists are appended to, so the caller must have cleared them, and there must be at least
  // one bar.
  merged.push_back({0, 0, high[0], low[0], 0});
  for (int r = 1; r < count; ++r) {
    // Merging the last bar either changes the newest merged bar or adds one behind it, so the size
    // and that one bar are enough to undo it.
    if (r + 1 == count) carry.mergedSize = merged.size(), carry.mergedBack = merged.back();
    MergeBar(merged, high, low, r);
  }
  // 2. Fractals.
  FindFractals(merged, 1, m_chanFractals);
  // The last bar changes at most the last merged bar before it and what follows.
  const size_t stable_merged = carry.mergedSize >= 2 ? carry.mergedSize - 2 : 0;
  // Counts the fractals that the last bar cannot change. With 10 merged bars before it, number 9
  // may still change and a fractal at 8 reads it as its neighbour, so those below 8 hold.
  carry.fractals =
      static_cast<size_t>(std::lower_bound(m_chanFractals.begin(), m_chanFractals.end(), stable_merged,
                                           [](const ChanFractal& f, size_t value) {
                                             return static_cast<size_t>(f.mergedIndex) < value;
                                           }) -
                          m_chanFractals.begin());
  // 3. Kept fractals and strokes.
  carry.kept.clear();
  if (m_chanFractals.size() > 1) {
    std::vector<ChanFractal> kept = {m_chanFractals[0]};
    // Splitting the chain in two calls gives the same result as one call; the copy between them is
    // where a tick resumes.
    if (carry.fractals >= 2) {
      KeepFractals(m_chanFractals, 1, carry.fractals, kept);
      carry.kept = kept;
      KeepFractals(m_chanFractals, carry.fractals, m_chanFractals.size(), kept);
    } else {
      KeepFractals(m_chanFractals, 1, m_chanFractals.size(), kept);
    }
    m_chanStrokes = StrokesOf(kept);
  }
  // 4. Pivots.
  m_chanPivots = BuildChanPivots(m_chanStrokes);
  // 8. Bands.
  m_chanHigh34 = Highest(high, 34);
  m_chanLow34 = Lowest(low, 34);
  m_chanHigh55 = Highest(high, 55);
  m_chanLow55 = Lowest(low, 55);
  // 11. Fibonacci-window extremes.
  carry.fib.clear();
  for (int p : kFibPeriods) {
    // A period needs more bars than its own length, so 233 is first used at 234 bars. The step
    // relies on this for a full window at the last bar.
    if (p >= count) continue;
    for (const bool is_high : {true, false}) {
      // The current bar is its window's extreme exactly when it equals the window's extreme.
      const auto& x = is_high ? high : low;
      const auto window = is_high ? Highest(high, p) : Lowest(low, p);
      ChartTickCarry::Chan::Fib section{p, is_high, -1, {}};
      const size_t section_start = m_fibExtremes.size();
      int last = -1;
      for (int i = p - 1; i < count; ++i) {
        // Saves this section before the last bar is tested, so a tick can judge that bar again
        // without searching the earlier ones.
        if (i + 1 == count) {
          section.last = last;
          section.entries.assign(m_fibExtremes.begin() + section_start, m_fibExtremes.end());
        }
        // Extremes of one section stay at least p bars apart. With p = 5 and one recorded at bar
        // 10, new highs at bars 12 and 14 are passed over, while one at bar 15 is taken.
        if (x[i] == window[i] && (last < 0 || i - last >= p)) {
          m_fibExtremes.push_back({i, p, is_high, x[i]});
          last = i;
        }
      }
      carry.fib.push_back(std::move(section));
    }
  }
  // A tick can step the structure when the kept chain reaches past the tail it changes.
  carry.structure = carry.fractals >= 2 && carry.mergedSize >= 1;
}

// The structure after a tick that moved the last bar's range: only the tail
// that bar reaches is redone, from the structure as it stood before it.
void ChartIndicators::StepChanStructure() {
  auto& c = m_tickCarry.chan;
  const int count = static_cast<int>(m_bars.size());
  const int last = count - 1;
  const auto& high = m_highs;
  const auto& low = m_lows;
  auto& merged = m_chanMergedBars;
  // Drops the bar an earlier pass may have added; the next line restores the one it may have
  // changed. Both must come before the merge, or the last bar's old range would stay in the
  // result.
  merged.resize(c.mergedSize);
  merged.back() = c.mergedBack;
  MergeBar(merged, high, low, last);
  m_chanFractals.resize(c.fractals);
  // Must start at the same merged bar that bounded the kept fractals in the full pass; another
  // start would repeat some fractals or lose them.
  FindFractals(merged, c.mergedSize >= 2 ? c.mergedSize - 2 : 0, m_chanFractals);
  // Works on a copy, so the carried chain still ends before the last bar's reach at the next tick.
  std::vector<ChanFractal> kept = c.kept;
  KeepFractals(m_chanFractals, c.fractals, m_chanFractals.size(), kept);
  m_chanStrokes = StrokesOf(kept);
  m_chanPivots = BuildChanPivots(m_chanStrokes);
  // The last bar lies in no earlier bar's window, so one entry of each band is enough.
  m_chanHigh34[last] = LastExtreme(high, 34, true);
  m_chanLow34[last] = LastExtreme(low, 34, false);
  m_chanHigh55[last] = LastExtreme(high, 55, true);
  m_chanLow55[last] = LastExtreme(low, 55, false);
  m_fibExtremes.clear();
  for (const auto& section : c.fib) {
    // Sections are stored in the full pass's order, so the list comes out in the same order after
    // a tick.
    m_fibExtremes.insert(m_fibExtremes.end(), section.entries.begin(), section.entries.end());
    const auto& x = section.high ? high : low;
    const std::span<const double> window(x.data() + last + 1 - section.period, section.period);
    const double extreme =
        section.high ? indicators::WindowHighest(window) : indicators::WindowLowest(window);
    if (x[last] == extreme && (section.last < 0 || last - section.last >= section.period))
      m_fibExtremes.push_back({last, section.period, section.high, x[last]});
  }
}

}  // namespace quorvel::chart
