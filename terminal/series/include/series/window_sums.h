#pragma once
// Running sum and sum of squares over a sliding window, shared by the formula
// engine and the indicator library.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "series/elementwise.h"

#if defined(__GNUC__) && !defined(__clang__)
#define QUORVEL_SERIES_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define QUORVEL_SERIES_NO_SLP
#endif

namespace quorvel::series {

// K doubles side by side in vector registers.
template <int K>
struct LaneVector;
template <>
struct LaneVector<2> {
  using type = double __attribute__((vector_size(16)));
};
template <>
struct LaneVector<4> {
  using type = double __attribute__((vector_size(32)));
};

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
        recompute_every_(RecomputeEvery(window)),
        since_recompute_(recompute_every_ - 1) {}

  // Bars from one exact sum to the next (the first full window takes one).
  static std::int64_t RecomputeEvery(std::int64_t window) {
    return window > kMinRecomputeBars ? window : kMinRecomputeBars;
  }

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
  // Slides each of K windows, lanes[j] over its bars [bars[j], bars[j] + steps),
  // as SlideRange does each, K bars at a time in vector registers while all
  // windows are finite and between recomputes. full(j, bar, sum, squares,
  // shift) and other(j, bar) get lane j's bars.
  template <int K, typename Full, typename Other>
  static void SlideTogether(WindowSums* const (&lanes)[K], const std::int64_t (&bars)[K], std::int64_t steps,
                            Full& full, Other& other) {
    std::int64_t step = 0;
    while (step < steps) {
      std::int64_t fast = steps - step;
      for (int j = 0; j < K; ++j) fast = std::min(fast, lanes[j]->FastBars(bars[j] + step));
      if (fast > 0) {
        step += SlideFiniteLanes<K>(lanes, bars, step, fast, full);
        if (step == steps) break;
      }
      for (int j = 0; j < K; ++j) {
        auto full_here = [&](std::int64_t bar, double sum, double sq, double shift) {
          full(j, bar, sum, sq, shift);
        };
        auto other_here = [&](std::int64_t bar) { other(j, bar); };
        lanes[j]->SlideRange(bars[j] + step, bars[j] + step + 1, full_here, other_here);
      }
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
  // SlideFinite for K windows side by side, lane j in vector lane j, each lane
  // the same operations as the scalar loop; returns the bars all took. Built
  // twice where the compiler can target AVX: four lanes are then one register.
  template <int K, typename Full>
  static std::int64_t SlideFiniteLanes(WindowSums* const (&lanes)[K], const std::int64_t (&bars)[K],
                                       std::int64_t step, std::int64_t steps, Full& full) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
    if (K == 4 && HasAvx()) {
      return lanes[0]->squares_on_ ? SlideFiniteLanesAvx<true, K>(lanes, bars, step, steps, full)
                                   : SlideFiniteLanesAvx<false, K>(lanes, bars, step, steps, full);
    }
#endif
    return lanes[0]->squares_on_ ? SlideFiniteLanesPlain<true, K>(lanes, bars, step, steps, full)
                                 : SlideFiniteLanesPlain<false, K>(lanes, bars, step, steps, full);
  }
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
  static bool HasAvx() {
    static const bool has = __builtin_cpu_supports("avx");
    return has;
  }
  template <bool kSquares, int K, typename Full>
  [[gnu::noinline, gnu::target("avx")]] QUORVEL_SERIES_NO_SLP static std::int64_t SlideFiniteLanesAvx(
      WindowSums* const (&lanes)[K], const std::int64_t (&bars)[K], std::int64_t step, std::int64_t steps,
      Full& full) {
    return SlideFiniteLanesBody<kSquares, K, true>(lanes, bars, step, steps, full);
  }
#endif
  template <bool kSquares, int K, typename Full>
  [[gnu::noinline]] QUORVEL_SERIES_NO_SLP static std::int64_t SlideFiniteLanesPlain(
      WindowSums* const (&lanes)[K], const std::int64_t (&bars)[K], std::int64_t step, std::int64_t steps,
      Full& full) {
    return SlideFiniteLanesBody<kSquares, K>(lanes, bars, step, steps, full);
  }
  // kAvx: built for AVX, where one mask move tells whether every lane is finite.
  template <bool kSquares, int K, bool kAvx = false, typename Full>
  [[gnu::always_inline]] static inline std::int64_t SlideFiniteLanesBody(WindowSums* const (&lanes)[K],
                                                                         const std::int64_t (&bars)[K],
                                                                         std::int64_t step,
                                                                         std::int64_t steps, Full& full) {
    using Lanes = typename LaneVector<K>::type;
    const std::int64_t window = lanes[0]->window_;
    const double* at[K];
    std::int64_t lane_bars[K];
    Lanes shift, sum, sum_error, squares, squares_error;
    for (int j = 0; j < K; ++j) {
      at[j] = lanes[j]->values_ + bars[j] + step;
      lane_bars[j] = bars[j] + step;
      shift[j] = lanes[j]->shift_;
      sum[j] = lanes[j]->sum_;
      sum_error[j] = lanes[j]->sum_error_;
      squares[j] = lanes[j]->squares_;
      squares_error[j] = lanes[j]->squares_error_;
    }
    const Full calls = full;
    std::int64_t k = 0;
    for (; k < steps; ++k) {
      Lanes in, out;
      for (int j = 0; j < K; ++j) {
        in[j] = at[j][k];
        out[j] = at[j][k - window];
      }
      const Lanes change = in - out;
      // 0 in every lane where finite, NaN otherwise.
      const Lanes zero = change - change;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
      if constexpr (kAvx && K == 4) {
        // Off the shuffle port, which the lanes' loads and stores keep busy.
        if (__builtin_ia32_movmskpd256(reinterpret_cast<Lanes>(zero == zero)) != 0xF) break;
      } else
#endif
      {
        double probe = zero[0];
        for (int j = 1; j < K; ++j) probe += zero[j];
        if (probe != 0.0) break;
      }
      Accumulate(sum, sum_error, change);
      if constexpr (kSquares) Accumulate(squares, squares_error, change * ((in - shift) + (out - shift)));
      const Lanes total = sum + sum_error;
      const Lanes total_squares = squares + squares_error;
      calls.Lanes(lane_bars, k, total, total_squares, shift);
    }
    for (int j = 0; j < K; ++j) {
      lanes[j]->sum_ = sum[j];
      lanes[j]->sum_error_ = sum_error[j];
      lanes[j]->squares_ = squares[j];
      lanes[j]->squares_error_ = squares_error[j];
      lanes[j]->since_recompute_ += k;
    }
    return k;
  }
  // Compensated addition (Knuth's two-sum: exact rounding error, no branch).
  template <typename T>
  [[gnu::always_inline]] static inline void Accumulate(T& total, T& error, const T& term) {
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
  friend void SlideWindowsInLanes(const double* values, std::int64_t n, std::int64_t window, bool squares,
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

// A full-window callback that also takes K windows at once:
// full(bars, sums, squares, shifts), bars[j] the bar of vector lane j, giving
// what K calls full(bars[j], sums[j], squares[j], shifts[j]) would.
template <typename Full, int K>
concept TakesLanes = requires(Full& full, const std::int64_t (&bars)[K],
                              const typename LaneVector<K>::type& v) {
  full(bars, v, v, v);
};

// What SlideWindowsInLanes hands the lanes: lane j's bars are offsets[j]
// ahead of the caller's.
template <typename Full, int K>
struct LaneCalls {
  // Copies, so that a lane loop's own copy of this keeps them in registers:
  // the stores full makes could otherwise alias them. full is called through
  // copies, so it keeps no state of its own (its captures point at the output).
  Full full;
  std::int64_t offsets[K];
  void operator()(int j, std::int64_t bar, double sum, double squares, double shift) const {
    full(bar + offsets[j], sum, squares, shift);
  }
  template <typename V>
  [[gnu::always_inline]] inline void Lanes(const std::int64_t (&bars)[K], std::int64_t k, const V& sum,
                                           const V& squares, const V& shift) const {
    if constexpr (TakesLanes<Full, K>) {
      std::int64_t at[K];
      for (int j = 0; j < K; ++j) at[j] = bars[j] + k + offsets[j];
      full(at, sum, squares, shift);
    } else {
      for (int j = 0; j < K; ++j) full(bars[j] + k + offsets[j], sum[j], squares[j], shift[j]);
    }
  }
};

// Slides a window over values[0, n) as SlideRange does bar by bar, but on a
// long series as four (or two) stretches side by side in vector registers.
// Each stretch after the first starts at a bar where the single run would
// take its sums afresh anyway, so every value is bit for bit the single
// run's. full(bar, sum, squares, shift) as SlideRange gives it, other(bar,
// sums) with the sums describing that bar's window, and done(first, end) once
// bars [first, end) are all written (at most kPassBars of them, for a pass
// over them while they are in cache). window >= 1.
template <typename Full, typename Other, typename Done>
void SlideWindowsInLanes(const double* values, std::int64_t n, std::int64_t window, bool squares, Full full,
                         Other other, Done done) {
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
  WindowSums alone(values, window, squares);
  const std::int64_t every = alone.recompute_every_;
  if (n < 8 * kPassBars || (n / 2 - (window - 1)) / every < 1) {
    run_alone(alone, 0, 0, n);
    return;
  }
  auto side_by_side = [&]<int K>() {
    // Lane j covers global bars [starts[j], starts[j + 1]); its sums run over
    // values + offsets[j], its first full window a recompute bar of the single run.
    const std::int64_t rounds = (n / K - (window - 1)) / every;
    auto make = [&]<std::size_t... kLane>(std::index_sequence<kLane...>) {
      return std::array<WindowSums, K>{WindowSums(values + kLane * rounds * every, window, squares)...};
    };
    std::array<WindowSums, K> sums = make(std::make_index_sequence<K>());
    WindowSums* lanes[K];
    std::int64_t offsets[K], starts[K + 1], bars[K];
    auto ignore_full = [](std::int64_t, double, double, double) {};
    auto ignore_other = [](std::int64_t) {};
    for (int j = 0; j < K; ++j) {
      offsets[j] = j * rounds * every;
      // The lane before writes these bars.
      if (j > 0) sums[j].SlideRange(0, window - 1, ignore_full, ignore_other);
      lanes[j] = &sums[j];
      starts[j] = j == 0 ? 0 : offsets[j] + window - 1;
      bars[j] = starts[j] - offsets[j];
    }
    starts[K] = n;
    std::int64_t steps = n;
    for (int j = 0; j < K; ++j) steps = std::min(steps, starts[j + 1] - starts[j]);
    LaneCalls<Full, K> full_lane{full, {}};
    std::copy(offsets, offsets + K, full_lane.offsets);
    auto other_lane = [&](int j, std::int64_t bar) { other(bar + offsets[j], sums[j]); };
    for (std::int64_t step = 0; step < steps; step += kPassBars) {
      const std::int64_t count = std::min(kPassBars, steps - step);
      std::int64_t at[K];
      for (int j = 0; j < K; ++j) at[j] = bars[j] + step;
      WindowSums::SlideTogether<K>(lanes, at, count, full_lane, other_lane);
      for (int j = 0; j < K; ++j) done(starts[j] + step, starts[j] + step + count);
    }
    for (int j = 0; j < K; ++j) run_alone(sums[j], offsets[j], bars[j] + steps, starts[j + 1] - offsets[j]);
  };
  if ((n / 4 - (window - 1)) / every >= 1)
    side_by_side.template operator()<4>();
  else
    side_by_side.template operator()<2>();
}

// True when sums started afresh at any bar where one run takes them afresh give
// what that run gives: each such window holds a finite value, the one both
// take the shift from (a window of nothing finite keeps the shift it had).
inline bool FreshStartsMatchOneRun(const double* values, std::int64_t n, std::int64_t window) {
  const std::int64_t every = WindowSums::RecomputeEvery(window);
  for (std::int64_t bar = window - 1; bar < n; bar += every) {
    std::int64_t k = bar;
    while (k > bar - window && !std::isfinite(values[k])) --k;
    if (k == bar - window) return false;
  }
  return true;
}

// Cuts bars [0, n) into stretches of at least `bars` (but the last), each
// starting where one run takes its sums afresh, and calls run(from, length,
// skip) for them in order: a run over values[from, from + length) whose bars
// from skip on are the series' bars from + skip onward. With
// FreshStartsMatchOneRun true those bars are bit for bit one run's.
template <typename Run>
void InFreshStretches(std::int64_t n, std::int64_t window, std::int64_t bars, Run run) {
  const std::int64_t every = WindowSums::RecomputeEvery(window);
  const std::int64_t stretch = (std::max<std::int64_t>(bars, 1) + every - 1) / every * every;
  for (std::int64_t from = 0; from == 0 || from + window - 1 < n; from += stretch) {
    const std::int64_t skip = from == 0 ? 0 : window - 1;
    run(from, std::min(n, from + stretch + window - 1) - from, skip);
  }
}

}  // namespace quorvel::series
