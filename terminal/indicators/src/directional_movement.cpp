/*
 * Computes ADX, ATR and an RSI divergence signal from high, low and close arrays. Each entry point
 * checks its arguments first and returns an error before touching the data. ADX and ATR both start
 * from TrueRange and return a series as long as the input, NaN where there are too few bars.
 * RSI_DIVERGENCE returns one number for a single candidate bar: -1 for a peak, 1 for a trough, 0
 * for no divergence, with IsStrictExtreme deciding what counts as a peak or trough.
 */
#include "indicators/directional_movement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "script_checks.h"
#include "script_rsi.h"

namespace quorvel::indicators::script {
namespace {

// Bar 0 has no previous close, so its range is just high minus low.
Series TrueRange(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close) {
  Series range(high.size());
  for (std::size_t idx = 0; idx < high.size(); ++idx) {
    range[idx] = high[idx] - low[idx];
    if (idx > 0) {
      range[idx] =
          std::max({range[idx], std::fabs(high[idx] - close[idx - 1]), std::fabs(low[idx] - close[idx - 1])});
    }
  }
  return range;
}

// rsi[c] strictly above (below) every rsi[j] for j in [from, to], j != c.
bool IsStrictExtreme(const Series& rsi, std::int64_t c, std::int64_t from, std::int64_t to, bool peak) {
  for (std::int64_t j = from; j <= to; ++j) {
    if (j == c) continue;
    // The negated comparisons make a NaN on either side fail the test, and equal values fail it
    // too, so a flat top is not a peak.
    if (peak ? !(rsi[c] > rsi[j]) : !(rsi[c] < rsi[j])) return false;
  }
  return true;
}

}  // namespace

// Smooths twice, so the first value comes at index 2 * period - 1: with period 14, dx starts at
// bar 14 and ADX at bar 27.
zov::Result<Series> ADX(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int period) {
  if (auto err = detail::CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = detail::CheckAtLeast("ADX", "period", period, 2)) return *err;
  const std::size_t count = high.size();
  const auto p = static_cast<std::size_t>(period);
  Series adx(count, detail::kNaN);
  if (p >= count) return adx;

  const Series range = TrueRange(high, low, close);
  Series plus_dm(count, 0.0);
  Series minus_dm(count, 0.0);
  for (std::size_t idx = 1; idx < count; ++idx) {
    const double up = high[idx] - high[idx - 1];
    const double down = low[idx - 1] - low[idx];
    // At most one side gets the move: up 3 and down 1 gives plus_dm 3 and minus_dm 0, while equal
    // moves leave both at 0.
    if (up > down && up > 0.0) plus_dm[idx] = up;
    if (down > up && down > 0.0) minus_dm[idx] = down;
  }
  double s_tr = 0.0;
  double s_plus = 0.0;
  double s_minus = 0.0;
  // The seed is the plain mean of bars 0 to p - 1; bar 0 adds its range but no directional
  // movement.
  for (std::size_t idx = 0; idx < p; ++idx) {
    s_tr += range[idx];
    s_plus += plus_dm[idx];
    s_minus += minus_dm[idx];
  }
  const double pd = static_cast<double>(period);
  s_tr /= pd;
  s_plus /= pd;
  s_minus /= pd;
  Series dx(count, 0.0);
  for (std::size_t idx = p; idx < count; ++idx) {
    // The seed serves index p as well, so the values at p never enter the means.
    if (idx > p) {
      s_tr = (s_tr * (pd - 1.0) + range[idx]) / pd;
      s_plus = (s_plus * (pd - 1.0) + plus_dm[idx]) / pd;
      s_minus = (s_minus * (pd - 1.0) + minus_dm[idx]) / pd;
    }
    // With no true range at all the division is skipped and dx stays 0.
    if (s_tr > 0.0) {
      const double plus_di = 100.0 * s_plus / s_tr;
      const double minus_di = 100.0 * s_minus / s_tr;
      if (plus_di + minus_di > 1e-12) dx[idx] = std::fabs(plus_di - minus_di) * 100.0 / (plus_di + minus_di);
    }
  }
  const std::size_t first_adx = 2 * p - 1;
  if (first_adx < count) {
    double sum = 0.0;
    for (std::size_t idx = p; idx <= first_adx; ++idx) sum += dx[idx];
    adx[first_adx] = sum / pd;
    // Each value builds on the one before it, so the seed at first_adx must be written first.
    for (std::size_t idx = first_adx + 1; idx < count; ++idx) {
      adx[idx] = (adx[idx - 1] * (pd - 1.0) + dx[idx]) / pd;
    }
  }
  return adx;
}

// A simple moving mean of the true range, unlike the recursive smoothing in ADX. The running sum
// adds the new bar and drops the one leaving the window, and the first value lands at index period
// - 1.
zov::Result<Series> ATR(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int period) {
  if (auto err = detail::CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = detail::CheckAtLeast("ATR", "period", period, 1)) return *err;
  const std::size_t count = high.size();
  const auto p = static_cast<std::size_t>(period);
  Series atr(count, detail::kNaN);
  if (count < p) return atr;
  const Series range = TrueRange(high, low, close);
  double sum = 0.0;
  for (std::size_t idx = 0; idx < count; ++idx) {
    sum += range[idx];
    if (idx >= p) sum -= range[idx - p];
    if (idx + 1 >= p) atr[idx] = sum / static_cast<double>(period);
  }
  return atr;
}

zov::Result<int> RSI_DIVERGENCE(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close,
                                int period, int left, int right, int min_gap, int max_gap,
                                bool require_confirm) {
  if (auto err = detail::CheckArrays({&high, &low, &close}, true)) return *err;
  if (period < 2 || left < 1 || right < 1) return ArgumentError("period>=2, left>=1, right>=1 required");
  // 64-bit index arithmetic: large parameters must not wrap.
  const auto count = static_cast<std::int64_t>(close.size());
  const std::int64_t p = period;
  const std::int64_t l = left;
  const std::int64_t r = right;
  const std::int64_t gap_min = min_gap <= 0 ? 1 : min_gap;
  if (l + p + 1 >= count) return 0;
  const Series rsi = detail::ComputeScriptRsi(close.values, period);

  // A confirmed candidate sits r bars back so that its right side exists: 100 bars with right 3
  // gives c = 96, compared up to bar 99. Otherwise the last bar is compared with its left side
  // only.
  const std::int64_t c = require_confirm ? count - r - 1 : count - 1;
  // Keeps the left window at or above index p, and also catches a right so large that c is
  // negative.
  if (c - l < p) return 0;
  const std::int64_t c_to = require_confirm ? c + r : c - 1;
  const bool is_peak = IsStrictExtreme(rsi, c, c - l, c_to, true);
  const bool is_trough = IsStrictExtreme(rsi, c, c - l, c_to, false);

  // Most recent earlier confirmed extreme, scanning back no further than l + p.
  auto find_previous = [&](bool peak) -> std::int64_t {
    for (std::int64_t k = c - 1; k >= l + p; --k) {
      // An earlier extreme needs r bars after it even when the candidate itself is unconfirmed.
      if (k + r <= count - 1 && IsStrictExtreme(rsi, k, k - l, k + r, peak)) return k;
    }
    return -1;
  };
  // Only the nearest earlier extreme is tested; if its distance is out of range, no older one is
  // tried.
  auto gap_ok = [&](std::int64_t k) { return c - k >= gap_min && c - k <= max_gap; };
  if (is_peak && c - 1 >= l + p) {
    const std::int64_t k = find_previous(true);
    // Price makes a higher high while RSI makes a lower one: highs 10.0 then 10.5 with RSI 72 then
    // 65 returns -1.
    if (k >= 0 && gap_ok(k) && rsi[c] < rsi[k] - 1e-9 && high[c] > high[k] + 1e-9) return -1;
  } else if (is_trough && c - 1 >= l + p) {
    const std::int64_t k = find_previous(false);
    if (k >= 0 && gap_ok(k) && rsi[c] > rsi[k] + 1e-9 && low[c] < low[k] - 1e-9) return 1;
  }
  return 0;
}

}  // namespace quorvel::indicators::script
