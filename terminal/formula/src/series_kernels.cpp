/*
 * Computes the numeric functions of formulas over whole series, with one output bar for each input
 * bar. Kernels read their inputs and return a fresh series, in which NaN or 0 marks bars without
 * an answer. Window sums, extremes and block arithmetic go to the shared series helpers, while
 * recursive averages, counts and signals loop here. Some kernels build on others: EveryTrue and
 * AnyTrue on CountTrue, RelativeStrength on ExponentialMean, AverageTrueRange on RollingMean,
 * StochasticK on RollingExtreme. Series passed together are read at the same bar without a length
 * check, so they must be equally long.
 */
#include "series_kernels.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "series/elementwise.h"
#include "series/flat_window.h"
#include "series/rolling_extreme.h"
#include "series/window_sums.h"

namespace formula_engine::kernels {
namespace {

using quorvel::series::DivideInPlace;
using quorvel::series::kPassBars;
using quorvel::series::SquareRootInPlace;
using quorvel::series::WindowSums;

// NaN is the one value that differs from itself; the test relies on the compiler keeping IEEE
// comparison rules.
bool IsNaN(double v) {
  return v != v;
}

// Signed, so that expressions such as bar - window can go below zero instead of wrapping round.
int64_t Size(const Series& x) {
  return static_cast<int64_t>(x.size());
}

}  // namespace

Series Ref(const Series& x, int64_t n_back) {
  Series out = NaNSeries(x.size());
  const int64_t n = Size(x);
  for (int64_t bar = 0; bar < n; ++bar) {
    // A negative n_back looks ahead: with -1, bar 0 reads bar 1, and the last bar falls outside
    // the series and stays NaN.
    int64_t from = bar - n_back;
    if (from >= 0 && from < n) out[bar] = x[from];
  }
  return out;
}

Series RollingSum(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (window < 0) return out;
  if (window == 0) {
    // Window 0 means a running total from the first bar. NaN bars are left out of the total and
    // stay NaN themselves: 1, NaN, 2 gives 1, NaN, 3.
    double total = 0;
    for (int64_t bar = 0; bar < n; ++bar) {
      if (IsNaN(x[bar])) continue;
      total += x[bar];
      out[bar] = total;
    }
    return out;
  }
  double* y = out.data();
  quorvel::series::SlideWindowsInLanes(
      x.data(), n, window, false, [y](int64_t bar, double sum, double, double) { y[bar] = sum; },
      [y, window](int64_t bar, const WindowSums& sums) {
        // A bar that fails the test keeps the NaN from the fill; with a window of 3, bars 0 and 1
        // have no full window yet.
        if (!sums.has_nan() && bar >= window - 1) y[bar] = sums.sum();
      },
      [](int64_t, int64_t) {});
  return out;
}

Series RollingMean(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (window <= 0) return out;
  const double count = static_cast<double>(window);
  double* y = out.data();
  // Sums first, then each block's divisions several at once.
  quorvel::series::SlideWindowsInLanes(
      x.data(), n, window, false, [y](int64_t bar, double sum, double, double) { y[bar] = sum; },
      [y, window](int64_t bar, const WindowSums& sums) {
        y[bar] = !sums.has_nan() && bar >= window - 1 ? sums.sum() : kNaN;
      },
      [y, count](int64_t first, int64_t end) {
        // NaN divided by the count stays NaN, so the block can be divided whole, without a test
        // for bars that have no mean.
        DivideInPlace(std::span(y + first, static_cast<std::size_t>(end - first)), count);
      });
  return out;
}

// 16 units of rounding: the compensated sums and the product sum * sum / N
// each round by about one.
constexpr double kSpreadRounding = 16 * std::numeric_limits<double>::epsilon();

// A full window's variance, one bar at a time or one bar of each lane at once
// (the same operations lane by lane).
struct StoreVariance {
  double* y;
  double inverse_count;
  double inverse_divisor;
  // A spread within the sums' own rounding is a window of one value (its root
  // would be about 1e-8 of the prices, not 0).
  void operator()(int64_t bar, double sum, double squares, double) const {
    // For the values 1, 2, 3 the sum is 6 and the sum of squares 14, so the spread is 14 - 6 * 6 /
    // 3 = 2. That gives a variance of 1 with the sample divisor 2, or about 0.667 with the divisor
    // 3.
    const double spread = squares - (sum * inverse_count) * sum;
    // A NaN spread would fail this comparison and come out as 0, so windows holding NaN or
    // infinity have to be kept off this path.
    y[bar] = spread > kSpreadRounding * squares ? spread * inverse_divisor : 0.0;
  }
  template <int K, typename V>
  void operator()(const int64_t (&bars)[K], const V& sum, const V& squares, const V&) const {
    const V spread = squares - (sum * inverse_count) * sum;
    const V variance = spread > kSpreadRounding * squares ? spread * inverse_divisor : V{};
    // Each lane carries the index of its own bar, so the results are stored one by one rather than
    // as a run.
    for (int j = 0; j < K; ++j) y[bars[j]] = variance[j];
  }
};

// Bars a stretch of STD takes at a time: its variances stay in cache for the roots.
constexpr int64_t kStdStretchBars = 32768;

// The variances of x[0, n), or with roots their square roots, every bar of y written.
void RollingVarianceInto(const double* x, int64_t n, int64_t window, bool sample, bool roots, double* y) {
  // With sample set the window must be at least 2, or the divisor count - 1 is 0; RollingStd turns
  // smaller windows away before it calls this.
  const double count = static_cast<double>(window);
  // Variances first, then the block's square roots several at once (NaN stays
  // NaN): the same correctly rounded roots, off the window's dependency chain.
  quorvel::series::SlideWindowsInLanes(
      x, n, window, true, StoreVariance{y, 1.0 / count, 1.0 / (sample ? count - 1 : count)},
      // The deviation from an infinite mean is not a number.
      [y](int64_t bar, const WindowSums&) { y[bar] = kNaN; },
      [y, roots](int64_t first, int64_t end) {
        // Left as variances when the caller takes the roots itself, as RollingStd does through
        // RootReader.
        if (roots) SquareRootInPlace(std::span(y + first, static_cast<std::size_t>(end - first)));
      });
}

// Reads a run of variances as their square roots, for an append that takes
// the roots while it copies: the copy waits on memory, the roots on the
// divider, and the two overlap instead of taking a pass each.
class RootReader {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = double;
  using difference_type = std::ptrdiff_t;
  using pointer = const double*;
  using reference = double;

  explicit RootReader(const double* at) : at_(at) {}
  // The root is worked out at each read and returned by value, which is why the reference type is
  // a plain double.
  double operator*() const { return std::sqrt(*at_); }
  double operator[](difference_type k) const { return std::sqrt(at_[k]); }
  RootReader& operator++() {
    ++at_;
    return *this;
  }
  RootReader operator++(int) { return RootReader(at_++); }
  RootReader& operator--() {
    --at_;
    return *this;
  }
  RootReader operator--(int) { return RootReader(at_--); }
  RootReader& operator+=(difference_type k) {
    at_ += k;
    return *this;
  }
  RootReader& operator-=(difference_type k) {
    at_ -= k;
    return *this;
  }
  RootReader operator+(difference_type k) const { return RootReader(at_ + k); }
  RootReader operator-(difference_type k) const { return RootReader(at_ - k); }
  // Lets a vector's insert learn the length of the range before copying, so it can make room once.
  difference_type operator-(const RootReader& other) const { return at_ - other.at_; }
  auto operator<=>(const RootReader&) const = default;

 private:
  const double* at_;
};

Series RollingStd(const Series& x, int64_t window, bool sample, Series* copy) {
  const int64_t n = Size(x);
  // Gives the optional second series the same values as the result; the stretch path below does
  // not use this and fills copy as it goes.
  auto copied = [copy](Series out) {
    if (copy != nullptr) copy->assign(out.begin(), out.end());
    return out;
  };
  // A window of 1 would make the sample divisor 0, so it yields NaN for both divisors.
  if (window <= 1) return copied(NaNSeries(x.size()));
  // Stretches are used from 4 * 32768 = 131072 bars on, and then only if FreshStartsMatchOneRun
  // agrees; otherwise the series goes through in one run.
  if (n < 4 * kStdStretchBars || !quorvel::series::FreshStartsMatchOneRun(x.data(), n, window)) {
    // Every bar is written below, so the fill is the cheap one.
    Series out(x.size());
    RollingVarianceInto(x.data(), n, window, sample, true, out.data());
    return copied(std::move(out));
  }
  // Stretch by stretch in cache, then appended: the result's memory is
  // written once, not zero-filled first and then written over.
  Series out;
  out.reserve(x.size());
  if (copy != nullptr) {
    // Emptied before x is read, so copy must not be the same series as x.
    copy->clear();
    copy->reserve(x.size());
  }
  std::vector<double> stretch;
  quorvel::series::InFreshStretches(
      n, window, kStdStretchBars, [&](int64_t from, int64_t length, int64_t skip) {
        // The buffer only grows, so later stretches reuse its memory.
        if (stretch.size() < static_cast<std::size_t>(length))
          stretch.resize(static_cast<std::size_t>(length));
        RollingVarianceInto(x.data() + from, length, window, sample, false, stretch.data());
        // The first skip results of a stretch are dropped and the other length - skip appended.
        // Nothing records the bar number, so the stretches must arrive in bar order and leave no
        // gaps.
        out.insert(out.end(), RootReader(stretch.data() + skip), RootReader(stretch.data() + length));
        // Takes the roots just appended to out, which spares computing them a second time.
        if (copy != nullptr) copy->insert(copy->end(), out.end() - (length - skip), out.end());
      });
  return out;
}

Series RollingExtreme(const Series& x, int64_t window, bool highest) {
  Series out = NaNSeries(x.size());
  if (window <= 0) return out;
  if (highest)
    quorvel::series::RollingHighest(x, window, quorvel::series::ExtremeNaN::kSkip, out);
  else
    quorvel::series::RollingLowest(x, window, quorvel::series::ExtremeNaN::kSkip, out);
  return out;
}

Series WeightedMean(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (window <= 0 || window > n) return out;
  const double count = static_cast<double>(window);
  // The weights run from 1 for the oldest bar to window for the newest, so a window of 3 has the
  // sum 3 * 4 / 2 = 6.
  const double weight_sum = count * static_cast<double>(window + 1) / 2.0;
  // weighted = sum of (k+1) * x over the window, plain = sum of x; NaN and
  // infinities count as 0 in both so the sliding update stays exact, and are
  // counted apart to decide the bar.
  auto value = [&](int64_t k) { return std::isfinite(x[k]) ? x[k] : 0.0; };
  double weighted = 0, plain = 0;
  int64_t nan_count = 0, positive_inf_count = 0, negative_inf_count = 0;
  auto count_special = [&](double v, int sign) {
    if (IsNaN(v))
      nan_count += sign;
    else if (std::isinf(v))
      (v > 0 ? positive_inf_count : negative_inf_count) += sign;
  };
  for (int64_t bar = 0; bar < n; ++bar) {
    // Subtracting plain lowers each older weight by one, so it must happen before plain takes in
    // the new bar. For 1, 2, 3 weighted is 14 and plain 6; a following 4 gives 14 + 3 * 4 - 6 =
    // 20, which is 1 * 2 + 2 * 3 + 3 * 4, the old 1 having dropped to weight 0.
    weighted += count * value(bar) - plain;
    plain += value(bar);
    count_special(x[bar], +1);
    if (bar >= window) {
      plain -= value(bar - window);
      count_special(x[bar - window], -1);
    }
    if (bar < window - 1) continue;
    // Costs window steps once in every window bars, so the work as a whole stays linear in the
    // number of bars.
    if ((bar + 1) % window == 0) {  // sum afresh so rounding cannot drift
      weighted = plain = 0;
      for (int64_t k = 0; k < window; ++k) {
        double v = value(bar - window + 1 + k);
        weighted += static_cast<double>(k + 1) * v;
        plain += v;
      }
    }
    if (nan_count > 0) continue;
    // Infinities of both signs have no defined sum, so the bar stays NaN; infinities of one sign
    // decide the result by themselves.
    if (positive_inf_count > 0 && negative_inf_count > 0) continue;
    if (positive_inf_count > 0)
      out[bar] = std::numeric_limits<double>::infinity();
    else if (negative_inf_count > 0)
      out[bar] = -std::numeric_limits<double>::infinity();
    else
      out[bar] = weighted / weight_sum;
  }
  return out;
}

Series ExponentialMean(const Series& x, double alpha) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (n == 0) return out;
  double running = x[0];
  out[0] = x[0];
  for (int64_t bar = 1; bar < n; ++bar) {
    // A NaN bar stays NaN in the output but leaves running alone, so the mean resumes at the next
    // number: with alpha 0.5, the bars 1, NaN, 3 give 1, NaN, 2. If the series opens with NaN, the
    // first number found becomes the start.
    if (IsNaN(x[bar])) continue;
    running = IsNaN(running) ? x[bar] : running * (1 - alpha) + x[bar] * alpha;
    out[bar] = running;
  }
  return out;
}

Series SmoothedMean(const Series& x, int64_t window, double weight) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (window <= 0) return out;
  const double count = static_cast<double>(window);
  double running = kNaN;
  for (int64_t bar = 0; bar < n; ++bar) {
    if (IsNaN(x[bar])) continue;
    // With window 3 and weight 1, a running value of 10 and a new 13 give (10 * 2 + 13) / 3 = 11.
    // The first number is taken whole as the start.
    running = IsNaN(running) ? x[bar] : (running * (count - weight) + weight * x[bar]) / count;
    out[bar] = running;
  }
  return out;
}

Series DynamicMean(const Series& x, const Series& weight) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (n == 0) return out;
  double running = x[0];
  out[0] = x[0];
  for (int64_t bar = 1; bar < n; ++bar) {
    if (IsNaN(x[bar]) || IsNaN(weight[bar])) continue;
    // A weight of 1 takes the new value whole and a weight of 0 keeps the running one. The weight
    // of bar 0 is not read, since that bar only supplies the start.
    running = weight[bar] * x[bar] + (1 - weight[bar]) * running;
    out[bar] = running;
  }
  return out;
}

Series CountTrue(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  Series out(x.size(), 0.0);
  if (window <= 0) return out;
  int64_t count = 0;
  for (int64_t bar = 0; bar < n; ++bar) {
    count += IsTrue(x[bar]);
    // Removes the bar that has just left the window. Until a window is full the count covers the
    // bars so far, so early bars hold numbers rather than NaN.
    if (bar >= window) count -= IsTrue(x[bar - window]);
    out[bar] = static_cast<double>(count);
  }
  return out;
}

Series EveryTrue(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  // An empty window contains nothing false, so each bar is 1; AnyTrue answers 0 for the same
  // window.
  if (window <= 0) return Series(x.size(), 1.0);
  Series counts = CountTrue(x, window);
  Series out(x.size(), 0.0);
  // Starts at the first full window, so earlier bars stay 0 even if all of them are true, and a
  // window longer than the series leaves only zeros.
  for (int64_t bar = window - 1; bar < n; ++bar)
    out[bar] = counts[bar] == static_cast<double>(window) ? 1 : 0;
  return out;
}

Series AnyTrue(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  Series out(x.size(), 0.0);
  if (window <= 0) return out;
  Series counts = CountTrue(x, window);
  // Early counts from CountTrue are passed over here as well: a true bar 0 with a window of 3
  // shows up first at bar 2.
  for (int64_t bar = window - 1; bar < n; ++bar) out[bar] = counts[bar] > 0 ? 1 : 0;
  return out;
}

Series FilterSignal(const Series& x, int64_t gap) {
  const int64_t n = Size(x);
  Series out(x.size(), 0.0);
  // Far enough back for the first true bar to pass any gap below a billion, yet small enough that
  // bar - last does not overflow, as it would with the lowest int64_t.
  int64_t last = -1000000000;
  for (int64_t bar = 0; bar < n; ++bar) {
    // With a gap of 2 and bars 0 to 3 all true, signals come at 0 and 3. Suppressed bars do not
    // move last, so they do not prolong the wait.
    if (IsTrue(x[bar]) && bar - last > gap) {
      out[bar] = 1;
      last = bar;
    }
  }
  return out;
}

Series BarsSinceTrue(const Series& x) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  int64_t last = -1;
  for (int64_t bar = 0; bar < n; ++bar) {
    if (IsTrue(x[bar])) last = bar;
    // A true bar itself gives 0; bars before the first true one stay NaN.
    if (last >= 0) out[bar] = static_cast<double>(bar - last);
  }
  return out;
}

Series Cross(const Series& a, const Series& b, bool upward) {
  const int64_t n = Size(a);
  Series out(a.size(), 0.0);
  for (int64_t bar = 1; bar < n; ++bar) {
    double a0 = a[bar - 1], a1 = a[bar], b0 = b[bar - 1], b1 = b[bar];
    if (IsNaN(a0) || IsNaN(a1) || IsNaN(b0) || IsNaN(b1)) continue;
    // Equality counts as not yet crossed: a = 1, 2, 3 against b = 2, 2, 2 crosses upward at bar 2,
    // not at bar 1 where they touch. Bar 0 has no earlier bar and stays 0.
    bool crossed = upward ? (a1 > b1 && a0 <= b0) : (a1 < b1 && a0 >= b0);
    out[bar] = crossed ? 1 : 0;
  }
  return out;
}

Series RelativeStrength(const Series& x, int64_t window) {
  const int64_t n = Size(x);
  Series out = NaNSeries(x.size());
  if (n <= 1 || window <= 0) return out;
  Series up(x.size(), 0.0), down(x.size(), 0.0);
  for (int64_t bar = 1; bar < n; ++bar) {
    double d = x[bar] - x[bar - 1];
    // A step with no number leaves 0 in both series, so it is smoothed as no change rather than as
    // a gap.
    if (IsNaN(d)) continue;
    if (d > 0)
      up[bar] = d;
    else
      down[bar] = -d;
  }
  // A window of 9 gives 2 / 10 = 0.2.
  const double alpha = 2.0 / static_cast<double>(window + 1);
  Series smooth_up = ExponentialMean(up, alpha);
  Series smooth_down = ExponentialMean(down, alpha);
  for (int64_t bar = 0; bar < n; ++bar) {
    double d = smooth_down[bar];
    out[bar] = IsNaN(d) ? 100.0 : quorvel::series::RelativeStrengthIndex(smooth_up[bar], d);
  }
  return out;
}

Series AverageTrueRange(const Series& high, const Series& low, const Series& close, int64_t window) {
  const int64_t n = Size(close);
  Series range = NaNSeries(close.size());
  if (n > 0) {
    double first = high[0] - low[0];
    // Bar 0 has no previous close, so high minus low stands alone. Turning NaN into 0 here keeps
    // this bar from blanking the first windows of the mean.
    range[0] = (IsNaN(first) || first < 0) ? 0.0 : first;
  }
  for (int64_t bar = 1; bar < n; ++bar) {
    double h = high[bar], l = low[bar], prev = close[bar - 1];
    // The bar stays NaN, and RollingMean then gives NaN for each window that contains it.
    if (IsNaN(h) || IsNaN(l) || IsNaN(prev)) continue;
    // The previous close brings in gaps between bars: high 12, low 11 and a previous close of 9
    // give max(1, 3, 2) = 3.
    range[bar] = std::max({h - l, std::fabs(h - prev), std::fabs(l - prev)});
  }
  return RollingMean(range, window);
}

Series CommodityChannel(const Series& high, const Series& low, const Series& close, int64_t window) {
  const int64_t n = Size(close);
  Series out = NaNSeries(close.size());
  if (window <= 0 || window > n) return out;
  Series typical(close.size());
  for (int64_t bar = 0; bar < n; ++bar) typical[bar] = (high[bar] + low[bar] + close[bar]) / 3.0;
  // The mean from the running sums, a block of bars at a time; the deviation
  // around it needs the whole window again, summed apart for the block.
  WindowSums sums(typical.data(), window, false);
  const double count = static_cast<double>(window);
  double means[kPassBars];
  double deviations[kPassBars];
  bool full[kPassBars];
  for (int64_t block = 0; block < n; block += kPassBars) {
    const int64_t stop = std::min(block + kPassBars, n);
    for (int64_t bar = block; bar < stop; ++bar) {
      // Slide stands first in the condition because it has to run for every bar in order; behind
      // the bar test it would be skipped for the early bars and the sums would miss them.
      full[bar - block] = sums.Slide(bar) && bar >= window - 1;  // a NaN inside gives NaN
      means[bar - block] = full[bar - block] ? sums.sum() / count : kNaN;
    }
    // Bars before window - 1 have no full window to measure. The offset first - block keeps means
    // and deviations lined up with their bars when the block starts earlier.
    const int64_t first = std::max(block, window - 1);
    // A block that ends before the first full window has nothing to output, but its bars had to be
    // slid into the sums above.
    if (first >= stop) continue;
    quorvel::series::MeanAbsoluteDeviations(typical.data(), window, first, stop - first,
                                            means + (first - block), deviations + (first - block));
    for (int64_t bar = first; bar < stop; ++bar) {
      const int64_t j = bar - block;
      if (full[j]) out[bar] = quorvel::series::CommodityChannelIndex(typical[bar], means[j], deviations[j]);
    }
  }
  return out;
}

Series OnBalanceVolume(const Series& close, const Series& volume) {
  const int64_t n = Size(close);
  Series out = NaNSeries(close.size());
  if (n == 0) return out;
  out[0] = 0;
  double total = 0;
  for (int64_t bar = 1; bar < n; ++bar) {
    double c0 = close[bar - 1], c1 = close[bar], v = volume[bar];
    // The total is kept across a NaN bar. A NaN close blanks its own bar and the next one, which
    // needs it as the previous close.
    if (IsNaN(c0) || IsNaN(c1) || IsNaN(v)) continue;
    if (c1 > c0)
      total += v;
    else if (c1 < c0)
      total -= v;
    // An unchanged close adds nothing, so the bar repeats the total so far.
    out[bar] = total;
  }
  return out;
}

Series StochasticK(const Series& high, const Series& low, const Series& close, int64_t window, int64_t m1,
                   int64_t m2) {
  const int64_t n = Size(close);
  Series out = NaNSeries(close.size());
  if (window <= 0 || m1 <= 0 || m2 <= 0 || n <= 0) return out;
  Series highest = RollingExtreme(high, window, true);
  Series lowest = RollingExtreme(low, window, false);
  const double keep = 1.0 - 1.0 / static_cast<double>(m1);
  const double take = 1.0 / static_cast<double>(m1);
  double k = kNaN;
  for (int64_t bar = 0; bar < n; ++bar) {
    double range = highest[bar] - lowest[bar];
    // The range serves only as one test for both extremes, being NaN when either is. A skipped bar
    // leaves k as it was for the next one.
    if (IsNaN(range) || IsNaN(close[bar])) continue;
    double rsv = quorvel::series::StochasticRsv(close[bar], lowest[bar], highest[bar]);
    // The first usable bar sets k directly. After that an m1 of 3 keeps two thirds and takes one
    // third, so a k of 50 and an rsv of 80 give 60.
    k = IsNaN(k) ? rsv : k * keep + rsv * take;
    out[bar] = k;
  }
  return out;
}

}  // namespace formula_engine::kernels
