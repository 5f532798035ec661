#pragma once
// Running sum and sum of squares over a sliding window, shared by the formula
// engine and the indicator library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "series/elementwise.h"

#if defined(__GNUC__) && !defined(__clang__)
#define QUORVEL_SERIES_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define QUORVEL_SERIES_NO_SLP
#endif

namespace quorvel::series {

// Sum and sum of squares of the finite values over a full window, kept
// incrementally, with NaN and infinities counted apart: an infinity added to a
// running sum would leave NaN behind after it left the window. Additions carry
// a compensation term, and at the first full window and then every
// max(window, 256) bars the sums are taken afresh so that rounding cannot drift
// over long histories. Squares are taken around a
// value from the window (variance does not change with the shift), which keeps
// Q - S*S/N from cancelling away the digits of prices in the thousands.
class WindowSums {
 public:
  WindowSums(const double* values, std::int64_t window, bool squares)
      : values_(values),
        window_(window),
        squares_on_(squares),
        recompute_every_(window > kMinRecomputeBars ? window : kMinRecomputeBars),
        since_recompute_(recompute_every_ - 1) {}

  // Moves the window to end at bar (bars come in order from 0); returns false
  // while a NaN is inside.
  bool Slide(std::int64_t bar) {
    const double in = values_[bar];
    if (bar < window_) {
      Add(in, +1);
    } else {
      const double out = values_[bar - window_];
      const double change = in - out;
      // Both finite (the difference is): one addition per sum; the shift cancels.
      if (std::isfinite(change)) {
        Accumulate(sum_, sum_error_, change);
        if (squares_on_) Accumulate(squares_, squares_error_, change * ((in - shift_) + (out - shift_)));
      } else {
        Add(in, +1);
        Add(out, -1);
      }
    }
    if (bar >= window_ - 1 && ++since_recompute_ >= recompute_every_) Recompute(bar);
    return nan_count_ == 0;
  }
  // Slides over bars [begin, end) in order (the first call starts at 0), as
  // Slide does bar by bar: full(bar, sum, squares, shift) for each full window
  // with neither NaN nor infinity inside, sum, squares and shift as sum(),
  // squares() and shift() give them, and other(bar) for the rest, when the accessors describe the
  // window. Between recomputes and non-finite values the sums stay in registers.
  template <typename Full, typename Other>
  void SlideRange(std::int64_t begin, std::int64_t end, Full full, Other other) {
    std::int64_t bar = begin;
    while (bar < end) {
      if (bar >= window_ && since_recompute_ + 1 < recompute_every_ && nan_count_ == 0 && !has_infinity()) {
        const std::int64_t stop = std::min(end, bar + (recompute_every_ - 1 - since_recompute_));
        bar = squares_on_ ? SlideFinite<true>(bar, stop, full) : SlideFinite<false>(bar, stop, full);
        if (bar == end) break;
      }
      if (Slide(bar) && bar >= window_ - 1 && !has_infinity())
        full(bar, sum(), squares(), shift_);
      else
        other(bar);
      ++bar;
    }
  }
  // Slides a over bars [a_bar, a_bar + steps) and b over [b_bar, b_bar + steps)
  // as SlideRange does each, two bars at a time in one vector register while
  // both windows are finite and between recomputes. full_a/other_a get a's
  // bars, full_b/other_b b's.
  template <typename FullA, typename OtherA, typename FullB, typename OtherB>
  static void SlideTogether(WindowSums& a, std::int64_t a_bar, WindowSums& b, std::int64_t b_bar,
                            std::int64_t steps, FullA& full_a, OtherA& other_a, FullB& full_b,
                            OtherB& other_b) {
    std::int64_t step = 0;
    while (step < steps) {
      const std::int64_t fast = std::min({steps - step, a.FastBars(a_bar + step), b.FastBars(b_bar + step)});
      if (fast > 0) {
        step += a.squares_on_
                    ? SlideFinitePair<true>(a, a_bar + step, b, b_bar + step, fast, full_a, full_b)
                    : SlideFinitePair<false>(a, a_bar + step, b, b_bar + step, fast, full_a, full_b);
        if (step == steps) break;
      }
      a.SlideRange(a_bar + step, a_bar + step + 1, full_a, other_a);
      b.SlideRange(b_bar + step, b_bar + step + 1, full_b, other_b);
      ++step;
    }
  }
  // Variance of a full window from what SlideRange passes, as
  // VarianceByReciprocals gives it.
  static double VarianceOf(double sum, double squares, double inverse_window, double inverse_divisor) {
    const double v = (squares - (sum * inverse_window) * sum) * inverse_divisor;
    return v > 0.0 ? v : 0.0;
  }
  // Sum of the values less the shift (the shift is 0 unless squares are kept):
  // an infinity inside makes it that infinity, both signs make it NaN.
  double sum() const {
    if (positive_inf_count_ > 0 && negative_inf_count_ > 0) return std::numeric_limits<double>::quiet_NaN();
    if (positive_inf_count_ > 0) return std::numeric_limits<double>::infinity();
    if (negative_inf_count_ > 0) return -std::numeric_limits<double>::infinity();
    return sum_ + sum_error_;
  }
  double squares() const { return squares_ + squares_error_; }
  double shift() const { return shift_; }
  bool has_nan() const { return nan_count_ > 0; }
  bool has_infinity() const { return positive_inf_count_ + negative_inf_count_ > 0; }
  // Variance of a full window without NaN or infinity; divisor window or window-1.
  double Variance(double divisor) const { return VarianceByDivision(sum(), squares(), window_, divisor); }
  // Variance from what SlideRange passes, as Variance gives it.
  static double VarianceByDivision(double sum, double squares, std::int64_t window, double divisor) {
    const double v = (squares - (sum / static_cast<double>(window)) * sum) / divisor;
    return v > 0.0 ? v : 0.0;
  }
  // Variance with both divisions as products by reciprocals worked out once
  // (within a few units in the last place of Variance): for per-bar loops.
  double VarianceByReciprocals(double inverse_window, double inverse_divisor) const {
    return VarianceOf(sum(), squares(), inverse_window, inverse_divisor);
  }

 private:
  // SlideRange's loop while both ends of the window are finite; returns the
  // bar it stopped at. Kept out of line so that the sums get registers of
  // their own, and without straight-line vectorising, which would pack two
  // running values into one register and unpack them every bar.
  template <bool kSquares, typename Full>
  [[gnu::noinline]] QUORVEL_SERIES_NO_SLP std::int64_t SlideFinite(std::int64_t bar, std::int64_t stop,
                                                                   Full& full) {
    const std::int64_t first = bar;
    const double* values = values_;
    const std::int64_t window = window_;
    const double shift = shift_;
    double sum = sum_, sum_error = sum_error_, squares = squares_, squares_error = squares_error_;
    for (; bar < stop; ++bar) {
      const double in = values[bar];
      const double out = values[bar - window];
      const double change = in - out;
      if (!std::isfinite(change)) break;
      Accumulate(sum, sum_error, change);
      if constexpr (kSquares) Accumulate(squares, squares_error, change * ((in - shift) + (out - shift)));
      full(bar, sum + sum_error, squares + squares_error, shift);
    }
    sum_ = sum;
    sum_error_ = sum_error;
    squares_ = squares;
    squares_error_ = squares_error;
    since_recompute_ += bar - first;
    return bar;
  }
  // Bars from bar on that SlideFinite may take: both ends finite so far, no
  // NaN or infinity inside, before the next recompute.
  std::int64_t FastBars(std::int64_t bar) const {
    if (bar < window_ || nan_count_ != 0 || has_infinity()) return 0;
    return recompute_every_ - 1 - since_recompute_;
  }
  // SlideFinite for two windows side by side, a in the low lane and b in the
  // high one, each lane the same operations as the scalar loop; returns the
  // bars both took.
  template <bool kSquares, typename FullA, typename FullB>
  [[gnu::noinline]] QUORVEL_SERIES_NO_SLP static std::int64_t SlideFinitePair(
      WindowSums& a, std::int64_t a_bar, WindowSums& b, std::int64_t b_bar, std::int64_t steps, FullA& full_a,
      FullB& full_b) {
    using Pair = double __attribute__((vector_size(16)));
    const double* xa = a.values_ + a_bar;
    const double* xb = b.values_ + b_bar;
    const double* oa = xa - a.window_;
    const double* ob = xb - b.window_;
    const Pair shift = {a.shift_, b.shift_};
    Pair sum = {a.sum_, b.sum_}, sum_error = {a.sum_error_, b.sum_error_};
    Pair squares = {a.squares_, b.squares_}, squares_error = {a.squares_error_, b.squares_error_};
    std::int64_t k = 0;
    for (; k < steps; ++k) {
      const Pair in = {xa[k], xb[k]};
      const Pair out = {oa[k], ob[k]};
      const Pair change = in - out;
      const Pair zero = change - change;  // 0 where finite, NaN otherwise
      if (!(zero[0] == 0.0 && zero[1] == 0.0)) break;
      Accumulate(sum, sum_error, change);
      if constexpr (kSquares) Accumulate(squares, squares_error, change * ((in - shift) + (out - shift)));
      const Pair total = sum + sum_error;
      const Pair total_squares = squares + squares_error;
      full_a(a_bar + k, total[0], total_squares[0], shift[0]);
      full_b(b_bar + k, total[1], total_squares[1], shift[1]);
    }
    a.sum_ = sum[0], b.sum_ = sum[1];
    a.sum_error_ = sum_error[0], b.sum_error_ = sum_error[1];
    a.squares_ = squares[0], b.squares_ = squares[1];
    a.squares_error_ = squares_error[0], b.squares_error_ = squares_error[1];
    a.since_recompute_ += k;
    b.since_recompute_ += k;
    return k;
  }
  // Compensated addition (Knuth's two-sum: exact rounding error, no branch).
  template <typename T>
  static void Accumulate(T& total, T& error, T term) {
    const T next = total + term;
    const T term_part = next - total;
    error += (total - (next - term_part)) + (term - term_part);
    total = next;
  }
  void Add(double v, int sign) {
    if (v != v) {
      nan_count_ += sign;
      return;
    }
    if (std::isinf(v)) {
      (v > 0 ? positive_inf_count_ : negative_inf_count_) += sign;
      return;
    }
    const double d = sign * (v - shift_);
    Accumulate(sum_, sum_error_, d);
    if (squares_on_) Accumulate(squares_, squares_error_, sign * d * d);
  }
  void Recompute(std::int64_t bar) {
    since_recompute_ = 0;
    const std::int64_t first = bar - window_ + 1;
    if (squares_on_) {
      for (std::int64_t k = first; k <= bar; ++k) {
        if (std::isfinite(values_[k])) {
          shift_ = values_[k];
          break;
        }
      }
    }
    sum_ = sum_error_ = squares_ = squares_error_ = 0;
    for (std::int64_t k = first; k <= bar; ++k) {
      if (!std::isfinite(values_[k])) continue;
      const double d = values_[k] - shift_;
      Accumulate(sum_, sum_error_, d);
      if (squares_on_) Accumulate(squares_, squares_error_, d * d);
    }
  }

  static constexpr std::int64_t kMinRecomputeBars = 256;
  template <typename Full, typename Other, typename Done>
  friend void SlideWindowsInHalves(const double* values, std::int64_t n, std::int64_t window, bool squares,
                                   Full full, Other other, Done done);

  const double* values_;
  std::int64_t window_;
  bool squares_on_;
  std::int64_t recompute_every_;
  std::int64_t since_recompute_;  // bars since the last exact sum; the first full window sums afresh
  double shift_ = 0;
  // Each sum beside its like, not beside its error term: the compiler may pair
  // like with like in one register, which keeps the two chains apart.
  double sum_ = 0;
  double squares_ = 0;
  double sum_error_ = 0;
  double squares_error_ = 0;
  std::int64_t nan_count_ = 0;
  std::int64_t positive_inf_count_ = 0;
  std::int64_t negative_inf_count_ = 0;
};

// Slides a window over values[0, n) as SlideRange does bar by bar, but on a
// long series as two halves side by side. The second half starts at a bar
// where the first would take its sums afresh anyway, so every value is bit for
// bit the single run's. full(bar, sum, squares, shift) as SlideRange gives it,
// other(bar, sums) with the sums describing that bar's window, and
// done(first, end) once bars [first, end) are all written (at most kPassBars
// of them, for a pass over them while they are in cache). window >= 1.
template <typename Full, typename Other, typename Done>
void SlideWindowsInHalves(const double* values, std::int64_t n, std::int64_t window, bool squares, Full full,
                          Other other, Done done) {
  WindowSums a(values, window, squares);
  auto run_alone = [&](WindowSums& sums, std::int64_t offset, std::int64_t begin, std::int64_t end) {
    auto full_here = [&](std::int64_t bar, double sum, double sq, double shift) {
      full(bar + offset, sum, sq, shift);
    };
    auto other_here = [&](std::int64_t bar) { other(bar + offset, sums); };
    for (std::int64_t block = begin; block < end; block += kPassBars) {
      const std::int64_t stop = std::min(block + kPassBars, end);
      sums.SlideRange(block, stop, full_here, other_here);
      done(block + offset, stop + offset);
    }
  };
  const std::int64_t every = a.recompute_every_;
  const std::int64_t rounds = (n / 2 - (window - 1)) / every;
  if (n < 8 * kPassBars || rounds < 1) {
    run_alone(a, 0, 0, n);
    return;
  }
  const std::int64_t offset = rounds * every;
  const std::int64_t split = offset + window - 1;  // b's first full window, a recompute bar of a
  WindowSums b(values + offset, window, squares);
  auto ignore_full = [](std::int64_t, double, double, double) {};
  auto ignore_other = [](std::int64_t) {};
  b.SlideRange(0, window - 1, ignore_full, ignore_other);  // a writes those bars
  auto full_a = [&](std::int64_t bar, double sum, double sq, double shift) { full(bar, sum, sq, shift); };
  auto other_a = [&](std::int64_t bar) { other(bar, a); };
  auto full_b = [&](std::int64_t bar, double sum, double sq, double shift) {
    full(bar + offset, sum, sq, shift);
  };
  auto other_b = [&](std::int64_t bar) { other(bar + offset, b); };
  const std::int64_t steps = std::min(split, n - split);
  for (std::int64_t step = 0; step < steps; step += kPassBars) {
    const std::int64_t count = std::min(kPassBars, steps - step);
    WindowSums::SlideTogether(a, step, b, window - 1 + step, count, full_a, other_a, full_b, other_b);
    done(step, step + count);
    done(split + step, split + step + count);
  }
  run_alone(a, 0, steps, split);
  run_alone(b, offset, window - 1 + steps, n - offset);
}

}  // namespace quorvel::series
