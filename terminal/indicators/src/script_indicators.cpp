#include "indicators/script_indicators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "script_checks.h"
#include "script_rsi.h"
#include "series/elementwise.h"
#include "series/exponential_average.h"
#include "series/flat_window.h"
#include "series/rolling_extreme.h"
#include "series/window_sums.h"

namespace quorvel::indicators::script {

using detail::CheckArray;
using detail::CheckArrays;
using detail::CheckAtLeast;
using detail::kNaN;

namespace {

// Highest high and lowest low of every window (shortened at the start), in one
// pass each: a NaN first element of a window wins, later NaNs are passed over.
void WindowExtremes(const SeriesArg& high, const SeriesArg& low, int n, Series& hh, Series& ll) {
  series::RollingHighest(high.values, n, series::ExtremeNaN::kFirstWins, hh);
  series::RollingLowest(low.values, n, series::ExtremeNaN::kFirstWins, ll);
}

// A NaN in the window or the close stays NaN; a flat window takes the flat answer.
bool AnyNaN(double a, double b, double c) {
  return std::isnan(a) || std::isnan(b) || std::isnan(c);
}

// Shared shape of LWR and RSV: a ratio over the full window.
template <typename Ratio>
zov::Result<Series> WindowRatio(std::string_view name, const SeriesArg& high, const SeriesArg& low,
                                const SeriesArg& close, int n, Ratio ratio) {
  if (auto err = CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = CheckAtLeast(name, "n", n, 1)) return *err;
  const std::size_t count = high.size();
  // The highest highs are overwritten by the ratio in place.
  Series out(count);
  Series lowest(count);
  WindowExtremes(high, low, n, out, lowest);
  const auto span = static_cast<std::size_t>(n);
  for (std::size_t idx = 0; idx < count; ++idx) {
    const double hh = out[idx];
    const double ll = lowest[idx];
    out[idx] = idx + 1 < span || AnyNaN(hh, ll, close[idx]) ? kNaN : ratio(hh, ll, close[idx]);
  }
  return out;
}

zov::Result<Series> WindowExtreme(std::string_view name, const SeriesArg& values, int n, bool highest) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast(name, "n", n, 1)) return *err;
  Series out(values.size());
  if (highest)
    series::RollingHighest(values.values, n, series::ExtremeNaN::kFirstWins, out);
  else
    series::RollingLowest(values.values, n, series::ExtremeNaN::kFirstWins, out);
  // Only full windows count.
  std::fill_n(out.begin(), std::min(out.size(), static_cast<std::size_t>(n) - 1), kNaN);
  return out;
}

}  // namespace

zov::Result<KdjLines> KDJ(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n, int m1,
                          int m2) {
  if (auto err = CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = CheckAtLeast("KDJ", "n", n, 1)) return *err;
  if (auto err = CheckAtLeast("KDJ", "m1", m1, 1)) return *err;
  if (auto err = CheckAtLeast("KDJ", "m2", m2, 1)) return *err;
  const std::size_t count = close.size();
  KdjLines out{Series(count), Series(count), Series(count)};
  // K overwrites the lowest lows and D the highest highs, each read first.
  WindowExtremes(high, low, n, out.d, out.k);
  const double m1_prev = static_cast<double>(m1 - 1);
  const double m2_prev = static_cast<double>(m2 - 1);
  double k = 0.0;
  double d = 0.0;
  for (std::size_t idx = 0; idx < count; ++idx) {
    const double hh = out.d[idx];
    const double ll = out.k[idx];
    const double rsv = series::StochasticRsv(close[idx], ll, hh);
    if (idx == 0) {
      k = rsv;
      d = rsv;
    } else {
      k = (k * m1_prev + rsv) / m1;
      d = (d * m2_prev + k) / m2;
    }
    out.k[idx] = k;
    out.d[idx] = d;
    out.j[idx] = 3.0 * k - 2.0 * d;
  }
  return out;
}

zov::Result<SkdLines> SKD(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n, int m) {
  if (auto err = CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = CheckAtLeast("SKD", "n", n, 1)) return *err;
  if (auto err = CheckAtLeast("SKD", "m", m, 1)) return *err;
  const std::size_t count = high.size();
  SkdLines out{Series(count, kNaN), Series(count, kNaN)};
  const auto span = static_cast<std::size_t>(n);
  const auto d_span = static_cast<std::size_t>(m);
  const double m_weight = static_cast<double>(m);
  Series highest(count);
  Series lowest(count);
  WindowExtremes(high, low, n, highest, lowest);
  for (std::size_t idx = span - 1; idx < count; ++idx) {
    const double rsv = AnyNaN(highest[idx], lowest[idx], close[idx])
                           ? kNaN
                           : series::StochasticRsv(close[idx], lowest[idx], highest[idx]);
    out.k[idx] = idx == span - 1 ? rsv : (m_weight * out.k[idx - 1] + rsv) / (m_weight + 1.0);
    // D needs m K values, the oldest no earlier than n - 1.
    if (idx + 1 >= span - 1 + d_span) {
      double sum_sq = 0.0;
      for (std::size_t back = idx + 1 - d_span; back <= idx; ++back) {
        const double diff = out.k[back] - out.k[idx];
        sum_sq += diff * diff;
      }
      out.d[idx] = std::sqrt(sum_sq / m_weight);
    }
  }
  return out;
}

zov::Result<Series> MA(const SeriesArg& values, int n) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast("MA", "n", n, 1)) return *err;
  Series out(values.size());
  const auto count = static_cast<std::int64_t>(values.size());
  double* y = out.data();
  // Sums first, then each block's divisions several at once.
  series::SlideWindowsInLanes(
      values.values.data(), count, n, false,
      [y](std::int64_t idx, double sum, double, double) { y[idx] = sum; },
      [y, n](std::int64_t idx, const series::WindowSums& sums) {
        y[idx] = !sums.has_nan() && idx >= n - 1 ? sums.sum() : kNaN;
      },
      [y, n](std::int64_t first, std::int64_t end) {
        series::DivideInPlace(std::span(y + first, static_cast<std::size_t>(end - first)), n);
      });
  return out;
}

zov::Result<Series> EMA(const SeriesArg& values, int n) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast("EMA", "n", n, 1)) return *err;
  Series out(values.size());
  if (values.size() == 0) return out;
  series::ExponentialAverage(values.values, 2.0 / (static_cast<double>(n) + 1.0), out);
  return out;
}

namespace {

// Bars a stretch of BOLL takes at a time: its three bands (768 KB) stay in cache.
constexpr std::int64_t kBollStretchBars = 32768;

// Built for AVX as well, picked at load time: four bars a register instead of
// two. Neither build has fused multiply-adds, so both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUORVEL_BOLL_WIDE_CLONES __attribute__((target_clones("avx", "default")))
#else
#define QUORVEL_BOLL_WIDE_CLONES
#endif

// Bars [first, end) of the bands from the sums the sliding pass stored.
QUORVEL_BOLL_WIDE_CLONES void BollFinish(std::int64_t first, std::int64_t end, int n, double k,
                                         double divisor, double* upper, double* middle, double* lower) {
  // Four bars a step, the same operations as bar by bar; unaligned and free
  // to alias the bands, read and written in place.
  using Quad = double __attribute__((vector_size(32), aligned(8), may_alias));
  using Mask = std::int64_t __attribute__((vector_size(32)));
  const Quad window = Quad{} + static_cast<double>(n);
  const Quad spread_divisor = Quad{} + divisor;
  const Quad width = Quad{} + k;
  const Quad zero = {};
  const Quad nan = Quad{} + kNaN;
  const auto load = [](const double* at) -> const Quad& { return *reinterpret_cast<const Quad*>(at); };
  const auto store = [](double* at) -> Quad& { return *reinterpret_cast<Quad*>(at); };
  std::int64_t idx = first;
  for (; idx + 4 <= end; idx += 4) {
    const Quad low = load(lower + idx);
    const Mask full = low == low;
    const Quad sum = full ? load(middle + idx) : zero;
    const Quad spread = (load(upper + idx) - (sum / window) * sum) / spread_divisor;
    store(middle + idx) = full ? low + sum / window : load(middle + idx);
    store(upper + idx) = full ? (spread > zero ? spread : zero) : nan;
  }
  for (; idx < end; ++idx) {
    if (lower[idx] != lower[idx]) continue;
    const double sum = middle[idx];
    middle[idx] = lower[idx] + sum / n;
    upper[idx] = series::WindowSums::VarianceByDivision(sum, upper[idx], n, divisor);
  }
  series::SquareRootInPlace(std::span(upper + first, static_cast<std::size_t>(end - first)));
  for (idx = first; idx + 4 <= end; idx += 4) {
    const Quad low = load(lower + idx);
    const Mask full = low == low;
    const Quad sd = load(upper + idx);
    const Quad mid = load(middle + idx);
    store(upper + idx) = mid + width * sd;
    store(lower + idx) = full ? mid - width * sd : nan;
  }
  for (; idx < end; ++idx) {
    const double sd = upper[idx];
    const bool full = lower[idx] == lower[idx];
    upper[idx] = middle[idx] + k * sd;
    lower[idx] = full ? middle[idx] - k * sd : kNaN;
  }
}

// The bands of x[0, count), every bar of upper, middle and lower written.
void BollInto(const double* x, std::int64_t count, int n, double k, double* upper, double* middle,
              double* lower) {
  const double divisor = n < 2 ? 1.0 : static_cast<double>(n - 1);
  // The sliding pass only stores each full window's sums (sum in middle,
  // squares in upper, the shift in lower); the divisions and roots, off the
  // window's dependency chain, then go through each block several at once.
  // Only a full window leaves a number in lower: the shift is a value of it.
  series::SlideWindowsInLanes(
      x, count, n, true,
      [=](std::int64_t idx, double sum, double squares, double shift) {
        middle[idx] = sum;
        upper[idx] = squares;
        lower[idx] = shift;
      },
      [=](std::int64_t idx, const series::WindowSums& sums) {
        // An infinite mean has no deviation; NaN inside or a short window: NaN.
        middle[idx] = !sums.has_nan() && idx + 1 >= n && sums.has_infinity() ? sums.sum() / n : kNaN;
        upper[idx] = kNaN;
        lower[idx] = kNaN;
      },
      [=](std::int64_t first, std::int64_t end) {
        BollFinish(first, end, n, k, divisor, upper, middle, lower);
      });
}

}  // namespace

zov::Result<BollBands> BOLL(const SeriesArg& values, int n, double k) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast("BOLL", "n", n, 1)) return *err;
  const std::size_t count = values.size();
  const double* x = values.values.data();
  const auto bars = static_cast<std::int64_t>(count);
  if (bars < 4 * kBollStretchBars || !series::FreshStartsMatchOneRun(x, bars, n)) {
    // Every bar is written below, so the fill is the cheap one.
    BollBands out{Series(count), Series(count), Series(count)};
    BollInto(x, bars, n, k, out.upper.data(), out.middle.data(), out.lower.data());
    return out;
  }
  // Stretch by stretch in cache, then appended: each band's memory is written
  // once, not zero-filled first and then written over.
  BollBands out;
  for (Series* band : {&out.upper, &out.middle, &out.lower}) band->reserve(count);
  std::vector<double> stretch;
  series::InFreshStretches(bars, n, kBollStretchBars,
                           [&](std::int64_t from, std::int64_t length, std::int64_t skip) {
                             const auto size = static_cast<std::size_t>(length);
                             if (stretch.size() < 3 * size) stretch.resize(3 * size);
                             double* upper = stretch.data();
                             double* middle = upper + size;
                             double* lower = middle + size;
                             BollInto(x + from, length, n, k, upper, middle, lower);
                             out.upper.insert(out.upper.end(), upper + skip, upper + length);
                             out.middle.insert(out.middle.end(), middle + skip, middle + length);
                             out.lower.insert(out.lower.end(), lower + skip, lower + length);
                           });
  return out;
}

zov::Result<MacdLines> MACD(const SeriesArg& values, int fast, int slow, int signal) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast("MACD", "fast", fast, 1)) return *err;
  if (auto err = CheckAtLeast("MACD", "slow", slow, 1)) return *err;
  if (auto err = CheckAtLeast("MACD", "signal", signal, 1)) return *err;
  const std::size_t count = values.size();
  MacdLines out{Series(count, kNaN), Series(count, kNaN), Series(count, kNaN)};
  if (count < 2) return out;
  // One pass: the fast, slow and signal averages are independent chains that
  // overlap, each stepped as the shared exponential average steps.
  const double fast_alpha = 2.0 / (static_cast<double>(fast) + 1.0);
  const double slow_alpha = 2.0 / (static_cast<double>(slow) + 1.0);
  const double signal_alpha = 2.0 / (static_cast<double>(signal) + 1.0);
  const double fast_keep = 1.0 - fast_alpha;
  const double slow_keep = 1.0 - slow_alpha;
  const double signal_keep = 1.0 - signal_alpha;
  const double* x = values.values.data();
  const auto seed_idx = static_cast<std::size_t>(signal - 1);
  double e1 = x[0];
  double e2 = x[0];
  // DEA starts from DIF[signal-1]; DIF[0] is a warm-up entry where both averages
  // are equal, so 0 seeds signal 1.
  double dea = 0.0;
  for (std::size_t idx = 1; idx < count; ++idx) {
    e1 = fast_alpha * x[idx] + fast_keep * e1;
    e2 = slow_alpha * x[idx] + slow_keep * e2;
    const double dif = e1 - e2;
    out.dif[idx] = dif;
    if (idx > seed_idx) {
      dea = signal_alpha * dif + signal_keep * dea;
      out.dea[idx] = dea;
      out.hist[idx] = dif - dea;
    } else if (idx == seed_idx) {
      dea = dif;
    }
  }
  return out;
}

zov::Result<Series> OBV(const SeriesArg& close, const SeriesArg& volume) {
  if (auto err = CheckArrays({&close, &volume}, true)) return *err;
  Series out(close.size());
  double total = 0.0;
  for (std::size_t idx = 0; idx < close.size(); ++idx) {
    if (idx > 0) {
      if (close[idx] > close[idx - 1]) {
        total += volume[idx];
      } else if (close[idx] < close[idx - 1]) {
        total -= volume[idx];
      }
    }
    out[idx] = total;
  }
  return out;
}

zov::Result<Series> LWR(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n) {
  return WindowRatio("LWR", high, low, close, n,
                     [](double hh, double ll, double c) { return series::WilliamsRatio(c, ll, hh); });
}

zov::Result<Series> RSI(const SeriesArg& values, int n) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast("RSI", "n", n, 1)) return *err;
  return detail::ComputeScriptRsi(values.values, n);
}

zov::Result<Series> CCI(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n) {
  if (auto err = CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = CheckAtLeast("CCI", "n", n, 1)) return *err;
  const std::size_t count = high.size();
  Series out(count, kNaN);
  Series typical(count);
  for (std::size_t idx = 0; idx < count; ++idx) typical[idx] = (high[idx] + low[idx] + close[idx]) / 3.0;
  const auto span = static_cast<std::size_t>(n);
  for (std::size_t idx = span - 1; idx < count; ++idx) {
    const std::size_t first = idx + 1 - span;
    double sum = 0.0;
    for (std::size_t bar = first; bar <= idx; ++bar) sum += typical[bar];
    const double mean = sum / n;
    double deviation = 0.0;
    for (std::size_t bar = first; bar <= idx; ++bar) deviation += std::fabs(typical[bar] - mean);
    deviation /= n;
    out[idx] = series::CommodityChannelIndex(typical[idx], mean, deviation);
  }
  return out;
}

zov::Result<Series> SAR(const SeriesArg& high, const SeriesArg& low, double step, double maximum) {
  if (high.ndim != 1 || low.ndim != 1 || high.size() != low.size()) return ArgumentError(kMsgSarArrays);
  if (!(step > 0.0) || !(maximum >= step)) {
    return ArgumentError("SAR step must be > 0 and maximum >= step");
  }
  const std::size_t count = high.size();
  Series out(count, kNaN);
  if (count < 2) return out;
  // Direction from the first move: down only when the low falls further than the high rises.
  const double up_move = high[1] - high[0];
  const double down_move = low[0] - low[1];
  bool rising = !(down_move > up_move && down_move > 0.0);
  double sar = rising ? low[0] : high[0];
  double extreme = rising ? high[0] : low[0];
  double factor = step;
  for (std::size_t idx = 1; idx < count; ++idx) {
    sar += factor * (extreme - sar);
    // The stop never enters the previous two bars' range.
    const std::size_t prev2 = idx >= 2 ? idx - 2 : idx - 1;
    if (rising) {
      sar = std::min({sar, low[idx - 1], low[prev2]});
      if (low[idx] < sar) {
        rising = false;
        sar = std::max(extreme, high[idx]);
        extreme = low[idx];
        factor = step;
      } else if (high[idx] > extreme) {
        extreme = high[idx];
        factor = std::min(factor + step, maximum);
      }
    } else {
      sar = std::max({sar, high[idx - 1], high[prev2]});
      if (high[idx] > sar) {
        rising = true;
        sar = std::min(extreme, low[idx]);
        extreme = high[idx];
        factor = step;
      } else if (low[idx] < extreme) {
        extreme = low[idx];
        factor = std::min(factor + step, maximum);
      }
    }
    out[idx] = sar;
  }
  return out;
}

zov::Result<Series> RSV(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n) {
  return WindowRatio("RSV", high, low, close, n,
                     [](double hh, double ll, double c) { return series::StochasticRsv(c, ll, hh); });
}

zov::Result<Series> LLV(const SeriesArg& values, int n) {
  return WindowExtreme("LLV", values, n, false);
}

zov::Result<Series> HHV(const SeriesArg& values, int n) {
  return WindowExtreme("HHV", values, n, true);
}

zov::Result<Series> MTM(const SeriesArg& values, int n) {
  if (auto err = CheckArray(values)) return *err;
  if (auto err = CheckAtLeast("MTM", "n", n, 1)) return *err;
  Series out(values.size(), kNaN);
  const auto lag = static_cast<std::size_t>(n);
  for (std::size_t idx = lag; idx < values.size(); ++idx) out[idx] = values[idx] - values[idx - lag];
  return out;
}

}  // namespace quorvel::indicators::script

namespace quorvel::indicators::detail {

Series ComputeScriptRsi(std::span<const double> values, int n) {
  const std::size_t count = values.size();
  Series out(count, 0.0);
  const auto span = static_cast<std::size_t>(n);
  if (n <= 0 || count < span + 1) return out;
  const auto rsi_of = series::RelativeStrengthIndex;
  double gain = 0.0;
  double loss = 0.0;
  for (std::size_t idx = 1; idx <= span; ++idx) {
    const double diff = values[idx] - values[idx - 1];
    if (diff > 0.0) {
      gain += diff;
    } else {
      loss -= diff;
    }
  }
  gain /= n;
  loss /= n;
  out[span] = rsi_of(gain, loss);
  const double keep = static_cast<double>(n - 1);
  for (std::size_t idx = span + 1; idx < count; ++idx) {
    const double diff = values[idx] - values[idx - 1];
    gain = (gain * keep + std::max(diff, 0.0)) / n;
    loss = (loss * keep + std::max(-diff, 0.0)) / n;
    out[idx] = rsi_of(gain, loss);
  }
  return out;
}

}  // namespace quorvel::indicators::detail
