/*
 * Turns closing prices into bull, sideways and bear percentages for each bar, with a state code of
 * 2, 1 or 0 in that order. ComputeHmmRegimes smooths the log returns, hands them to a GaussianHmm,
 * refits it at intervals and filters the bars in between. Bars with too little history get fixed
 * values from the sign of the smoothed return. HMM is the script entry point, which checks the
 * arguments and repackages the result.
 */
#include "indicators/hmm_regime_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "indicators/gaussian_hmm.h"
#include "script_checks.h"

namespace quorvel::indicators {
namespace {

// Smoothed log returns: each observation is the mean of the last (up to) 5 returns.
std::vector<double> SmoothedReturns(std::span<const double> close) {
  const std::size_t count = close.size();
  std::vector<double> returns(count, 0.0);
  for (std::size_t idx = 1; idx < count; ++idx) {
    const double prev = close[idx - 1];
    const double cur = close[idx];
    // Non-positive or non-finite prices have no return.
    if (prev > 0.0 && cur > 0.0 && std::isfinite(prev) && std::isfinite(cur))
      returns[idx] = std::log(cur / prev);
  }
  std::vector<double> x(count, 0.0);
  for (std::size_t idx = 1; idx < count; ++idx) {
    // Bar 3 averages returns 1 to 3 and bar 7 averages returns 3 to 7; returns[0] is a placeholder
    // and stays out of every mean.
    const std::size_t span = std::min<std::size_t>(idx, 5);
    double sum = 0.0;
    for (std::size_t k = idx + 1 - span; k <= idx; ++k) sum += returns[k];
    x[idx] = sum / static_cast<double>(span);
  }
  return x;
}

}  // namespace

HmmRegimeSeries ComputeHmmRegimes(std::span<const double> close, int n_states, int window, int max_iter) {
  const std::size_t count = close.size();
  HmmRegimeSeries out{std::vector<double>(count, 0.0), std::vector<double>(count, 0.0),
                      std::vector<double>(count, 0.0), std::vector<double>(count, 0.0),
                      std::vector<std::int32_t>(count, 1)};
  if (count < 3) return out;
  // Out-of-range settings are clamped here, so direct callers get no error for them.
  const int n = std::clamp(n_states, 2, 3);
  const int iterations = std::clamp(max_iter, 1, 50);
  const std::vector<double> x = SmoothedReturns(close);
  const auto min_history = static_cast<std::size_t>(8 * n);
  // A window of 100 refits every 4 bars; one below 25 divides to 0 and is raised to 1, a refit on
  // every bar.
  const std::size_t refit_every =
      window <= 0 ? 10 : std::max<std::size_t>(1, static_cast<std::size_t>(window / 25));

  auto set_bar = [&out](std::size_t bar, double bull, double side, double bear, std::int32_t state) {
    out.bull[bar] = bull;
    out.sideways[bar] = side;
    out.bear[bar] = bear;
    out.bull_minus_bear[bar] = bull - bear;
    out.state[bar] = state;
  };

  GaussianHmm model(x, n, iterations);
  bool fitted = false;
  std::size_t last_fit = 0;
  for (std::size_t bar = 1; bar < count; ++bar) {
    // Never starts before 1, since x[0] is no real observation. A window of 50 at bar 80 starts at
    // 31; a window of 0 grows from bar 1.
    const std::size_t first =
        window > 0 && static_cast<std::size_t>(window) < bar ? bar - static_cast<std::size_t>(window) + 1 : 1;
    // A positive window shorter than 8 * n never passes this test, so the whole series then uses
    // the sign rule.
    if (bar - first + 1 < min_history) {
      // Too little history for a fit: lean on the sign of the smoothed return.
      if (x[bar] > 0.0) {
        set_bar(bar, 60.0, 0.0, 40.0, 2);
      } else if (x[bar] < 0.0) {
        set_bar(bar, 40.0, 0.0, 60.0, 0);
      } else {
        set_bar(bar, 50.0, n == 3 ? 50.0 : 0.0, 50.0, 1);
      }
      continue;
    }
    // The last bar is always refitted, so its values can change once more bars follow it.
    if (fitted && bar - last_fit < refit_every && bar != count - 1) {
      model.HmmFilterStep(bar);
    } else {
      model.FitGaussianHmm(first, bar);
      fitted = true;
      last_fit = bar;
    }
    // Read the state indices after the fit, because each fit may assign the roles to different
    // states.
    const std::vector<double>& p = model.probabilities();
    double bear = p[model.bear_state()];
    double bull = p[model.bull_state()];
    double side = model.sideways_state() >= 0 ? p[model.sideways_state()] : 0.0;
    const double total = bear + bull + side;
    if (total > 1e-12) {
      bear /= total;
      bull /= total;
      side /= total;
    }
    std::int32_t state = 1;
    // Sideways wins only when strictly above both others; a tie between bear and sideways goes to
    // bear.
    if (bull >= bear && bull >= side) {
      state = 2;  // a tie favours bull
    } else if (bull <= bear && bear >= side) {
      state = 0;
    }
    set_bar(bar, 100.0 * bull, 100.0 * side, 100.0 * bear, state);
  }
  // Bar 0 has no return and copies bar 1, which exists because short series returned early.
  out.bull[0] = out.bull[1];
  out.sideways[0] = out.sideways[1];
  out.bear[0] = out.bear[1];
  out.bull_minus_bear[0] = out.bull_minus_bear[1];
  out.state[0] = out.state[1];
  return out;
}

namespace script {

// Rejects a bad n_states instead of clamping it, while a max_iter above 50 is accepted and capped
// at 50 by ComputeHmmRegimes.
zov::Result<HmmLines> HMM(const SeriesArg& close, int n_states, int window, int max_iter) {
  if (auto err = detail::CheckArray(close)) return *err;
  if (n_states != 2 && n_states != 3) return ArgumentError("HMM n_states must be 2 or 3");
  if (window < 0) return ArgumentError("HMM window must be >= 0");
  if (max_iter <= 0) return ArgumentError("HMM max_iter must be >= 1");
  HmmRegimeSeries series = ComputeHmmRegimes(close.values, n_states, window, max_iter);
  HmmLines out{std::move(series.bull), std::move(series.sideways), std::move(series.bear),
               std::move(series.bull_minus_bear), Series(series.state.begin(), series.state.end())};
  return out;
}

}  // namespace script
}  // namespace quorvel::indicators
