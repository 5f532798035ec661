#pragma once
// Running sum and sum of squares over a sliding window, shared by the formula
// engine and the indicator library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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
  // Slide does bar by bar: full(bar, sum, squares) for each full window with
  // neither NaN nor infinity inside, sum and squares as sum() and squares()
  // give them, and other(bar) for the rest, when the accessors describe the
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
        full(bar, sum(), squares());
      else
        other(bar);
      ++bar;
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
  double Variance(double divisor) const {
    const double s = sum();
    const double v = (squares() - (s / static_cast<double>(window_)) * s) / divisor;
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
      full(bar, sum + sum_error, squares + squares_error);
    }
    sum_ = sum;
    sum_error_ = sum_error;
    squares_ = squares;
    squares_error_ = squares_error;
    since_recompute_ += bar - first;
    return bar;
  }
  // Compensated addition (Knuth's two-sum: exact rounding error, no branch).
  static void Accumulate(double& total, double& error, double term) {
    const double next = total + term;
    const double term_part = next - total;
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

}  // namespace quorvel::series
