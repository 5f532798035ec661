/*
 * Checks the hidden Markov regime indicator at three levels: the script call with its argument
 * errors, the per-bar series, and the Gaussian model underneath. Most tests build a synthetic
 * price path with known drifts, run it through ComputeHmmRegimes and compare percentages and state
 * labels with the regime that produced each bar. In those labels 2 is bull, 1 neutral and 0 bear.
 * Two tests drive GaussianHmm directly, where the fit has to run before means, state roles or
 * probabilities are read.
 */
#include "indicators/hmm_regime_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "indicators/gaussian_hmm.h"

namespace quorvel::indicators {
namespace {

// Prices whose log returns drift by `drifts[k]` for `lengths[k]` bars, with small noise.
std::vector<double> RegimeSeries(const std::vector<double>& drifts, int bars_per_regime, double noise) {
  // The seed is fixed, so the path repeats from run to run. The result holds one price more than
  // there are returns: two drifts of 60 bars give 121 prices, and the return that ends at bar b
  // belongs to regime (b - 1) / bars_per_regime.
  std::mt19937 rng(7);
  std::normal_distribution<double> shock(0.0, noise);
  std::vector<double> close = {100.0};
  for (double drift : drifts) {
    for (int bar = 0; bar < bars_per_regime; ++bar)
      close.push_back(close.back() * std::exp(drift + shock(rng)));
  }
  return close;
}

TEST(HmmScriptTest, RejectsBadArguments) {
  const std::vector<double> close(10, 1.0);
  const std::vector<double> grid(4, 1.0);
  struct Row {
    std::string name;
    zov::Result<script::HmmLines> result;
    std::string expected;
  };
  // Each call runs while the table is being built; the loop below just inspects the stored
  // results.
  const std::vector<Row> rows = {
      {"four states", script::HMM(close, 4), "HMM n_states must be 2 or 3"},
      {"one state", script::HMM(close, 1), "HMM n_states must be 2 or 3"},
      {"negative window", script::HMM(close, 3, -1), "HMM window must be >= 0"},
      {"no iterations", script::HMM(close, 3, 250, 0), "HMM max_iter must be >= 1"},
      {"2-D", script::HMM(SeriesArg(grid, 2)), "Input array must be 1-dimensional"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // This has to stop the test on success, because the message is read from the failed result
    // next.
    ASSERT_FALSE(row.result.ok());
    EXPECT_EQ(row.result.message(), row.expected);
  }
}

TEST(HmmScriptTest, ReturnsFiveArraysWithStateAsFloat) {
  const std::vector<double> close = RegimeSeries({0.01}, 40, 0.001);
  const script::HmmLines out = script::HMM(close, 2, 0, 5).value();
  ASSERT_EQ(out.state.size(), close.size());
  for (double state : out.state) EXPECT_TRUE(state == 0.0 || state == 1.0 || state == 2.0);
  for (double side : out.sideways) EXPECT_EQ(side, 0.0);  // two states: no sideways regime
}

// Two prices yield a single return. The output keeps the input length but holds zeros with the
// neutral state 1, unlike the 60/40 and 50/50/50 placeholders that longer series get in their
// early bars.
TEST(ComputeHmmRegimesTest, TooShortSeriesIsNeutral) {
  const HmmRegimeSeries out = ComputeHmmRegimes(std::vector<double>{1.0, 2.0}, 3, 250, 15);
  ASSERT_EQ(out.state.size(), 2u);
  for (std::size_t bar = 0; bar < 2; ++bar) {
    EXPECT_EQ(out.bull[bar], 0.0);
    EXPECT_EQ(out.sideways[bar], 0.0);
    EXPECT_EQ(out.bear[bar], 0.0);
    EXPECT_EQ(out.bull_minus_bear[bar], 0.0);
    EXPECT_EQ(out.state[bar], 1);
  }
}

TEST(ComputeHmmRegimesTest, ProvisionalValuesBeforeMinimumHistory) {
  // Strictly rising prices: every smoothed return is positive.
  std::vector<double> rising;
  for (int bar = 0; bar < 40; ++bar) rising.push_back(100.0 * std::pow(1.01, bar));
  const HmmRegimeSeries out = ComputeHmmRegimes(rising, 3, 250, 15);
  // Bar 23 has 23 returns behind it, one short of the 24 that three states need, so it is the last
  // provisional bar. The fixed split is 60 bull to 40 bear, hence a difference of 20 and state 2.
  for (std::size_t bar = 0; bar <= 23; ++bar) {
    SCOPED_TRACE(bar);
    EXPECT_EQ(out.bull[bar], 60.0);
    EXPECT_EQ(out.bear[bar], 40.0);
    EXPECT_EQ(out.sideways[bar], 0.0);
    EXPECT_EQ(out.bull_minus_bear[bar], 20.0);
    EXPECT_EQ(out.state[bar], 2);
  }
  // Window 10 never reaches 24 observations: provisional throughout.
  const HmmRegimeSeries short_window = ComputeHmmRegimes(rising, 3, 10, 15);
  for (std::size_t bar = 0; bar < rising.size(); ++bar) EXPECT_EQ(short_window.bull[bar], 60.0) << bar;
}

TEST(ComputeHmmRegimesTest, FlatSeriesIsNeutralThenFitted) {
  const std::vector<double> flat(60, 10.0);
  const HmmRegimeSeries out = ComputeHmmRegimes(flat, 3, 250, 15);
  // The flat placeholder is 50 for each regime and adds up to 150, so the check that the three sum
  // to 100 can start only at bar 24, the first fitted one.
  for (std::size_t bar = 0; bar <= 23; ++bar) {
    EXPECT_EQ(out.bull[bar], 50.0);
    EXPECT_EQ(out.sideways[bar], 50.0);
    EXPECT_EQ(out.bear[bar], 50.0);
    EXPECT_EQ(out.state[bar], 1);
  }
  for (std::size_t bar = 24; bar < flat.size(); ++bar) {
    EXPECT_NEAR(out.bull[bar] + out.sideways[bar] + out.bear[bar], 100.0, 1e-9) << bar;
  }
  const HmmRegimeSeries two = ComputeHmmRegimes(flat, 2, 250, 15);
  // Bar 5 is still provisional, and even there a two-state model reports no sideways share.
  EXPECT_EQ(two.sideways[5], 0.0);
}

TEST(ComputeHmmRegimesTest, RecoversTwoRegimes) {
  // Alternating up and down regimes, so that every 250-bar window holds both.
  const int regime_bars = 150;
  const std::vector<double> close = RegimeSeries({0.004, -0.004, 0.004, -0.004, 0.004}, regime_bars, 0.004);
  const HmmRegimeSeries out = ComputeHmmRegimes(close, 2, 250, 15);
  ASSERT_EQ(out.state.size(), close.size());
  int right = 0;
  int total = 0;
  // From the first switch on, skipping a short lag after each switch.
  for (int bar = regime_bars + 1; bar < static_cast<int>(close.size()); ++bar) {
    // Bar 1 carries the first return, hence the shift by one: bar 151 gives 150 / 150 = 1, the
    // first falling regime. Even regimes rise and odd ones fall.
    const int regime = (bar - 1) / regime_bars;
    // The model sees returns averaged over up to five bars, so a switch shows up late. Ten bars
    // are dropped in each of the four regimes after the first, which leaves 4 × 140 = 560 scored
    // bars; at least 533 must be right.
    if ((bar - 1) % regime_bars < 10) continue;
    const int expected = regime % 2 == 0 ? 2 : 0;
    right += out.state[bar] == expected;
    ++total;
  }
  EXPECT_GT(right, total * 95 / 100) << right << " of " << total;
  // With two states the fitted values begin at bar 16, and from there the three shares must add up
  // to 100.
  for (std::size_t bar = 16; bar < close.size(); ++bar) {
    SCOPED_TRACE(bar);
    EXPECT_NEAR(out.bull[bar] + out.sideways[bar] + out.bear[bar], 100.0, 1e-9);
    EXPECT_NEAR(out.bull_minus_bear[bar], out.bull[bar] - out.bear[bar], 1e-9);
  }
}

TEST(ComputeHmmRegimesTest, ThreeStatesOrderedByMean) {
  const std::vector<double> close = RegimeSeries({0.006, 0.0, -0.006}, 120, 0.002);
  std::vector<double> x(close.size(), 0.0);
  // The model gets raw returns here, without smoothing, so its means can be compared directly with
  // the drifts that built the series. x[0] has no return and stays out of the fit, which runs from
  // 1 to the last index inclusive.
  for (std::size_t bar = 1; bar < close.size(); ++bar) x[bar] = std::log(close[bar] / close[bar - 1]);
  GaussianHmm model(x, 3, 20);
  model.FitGaussianHmm(1, x.size() - 1);
  const auto& mu = model.means();
  // States are looked up by role, so the test does not depend on which index the fit gave to which
  // regime.
  EXPECT_LT(mu[model.bear_state()], mu[model.sideways_state()]);
  EXPECT_LT(mu[model.sideways_state()], mu[model.bull_state()]);
  EXPECT_NEAR(mu[model.bull_state()], 0.006, 0.002);
  EXPECT_NEAR(mu[model.bear_state()], -0.006, 0.002);
  double sum = 0.0;
  for (double p : model.probabilities()) sum += p;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // The series ends in the bear regime.
  EXPECT_GT(model.probabilities()[model.bear_state()], 0.9);
}

TEST(ComputeHmmRegimesTest, IterationsAreCappedAtFifty) {
  const std::vector<double> close = RegimeSeries({0.003, -0.002}, 60, 0.005);
  const HmmRegimeSeries capped = ComputeHmmRegimes(close, 3, 50, 50);
  const HmmRegimeSeries many = ComputeHmmRegimes(close, 3, 50, 500);
  // Equality is exact: a request for 500 iterations must give the same numbers as one for 50,
  // through the script call as well.
  EXPECT_EQ(capped.bull, many.bull);
  EXPECT_EQ(capped.state, many.state);
  const script::HmmLines script_many = script::HMM(close, 3, 50, 500).value();
  EXPECT_EQ(script_many.bull, capped.bull);
}

// The series has 111 prices and so 110 returns, which fit in the 250-bar window. The last bar
// therefore sees the whole history, and one fit over 1 to 110 must reproduce it.
TEST(ComputeHmmRegimesTest, LastBarComesFromAFullFit) {
  const std::vector<double> close = RegimeSeries({0.003, -0.002}, 55, 0.005);
  const HmmRegimeSeries out = ComputeHmmRegimes(close, 2, 250, 15);
  // Rebuild the observations: means of the last (up to) five log returns.
  std::vector<double> r(close.size(), 0.0), x(close.size(), 0.0);
  for (std::size_t bar = 1; bar < close.size(); ++bar) r[bar] = std::log(close[bar] / close[bar - 1]);
  for (std::size_t bar = 1; bar < close.size(); ++bar) {
    // The window is shorter at the start: bar 3 averages returns 1 to 3, bar 7 averages 3 to 7.
    // The first index is at least 1, so the empty r[0] is not read.
    const std::size_t span = std::min<std::size_t>(bar, 5);
    for (std::size_t k = bar + 1 - span; k <= bar; ++k) x[bar] += r[k] / span;
  }
  GaussianHmm model(x, 2, 15);
  model.FitGaussianHmm(1, x.size() - 1);
  const double bull = model.probabilities()[model.bull_state()];
  EXPECT_NEAR(out.bull.back(), 100.0 * bull, 1e-6);
}

TEST(ComputeHmmRegimesTest, BadPricesGiveFiniteOutput) {
  std::vector<double> close = RegimeSeries({0.003}, 80, 0.005);
  // Each bad price spoils two log returns, the one into it and the one out of it; a zero, for
  // instance, gives minus infinity and then plus infinity.
  close[30] = 0.0;
  close[40] = -5.0;
  close[50] = std::numeric_limits<double>::quiet_NaN();
  close[60] = std::numeric_limits<double>::infinity();
  const HmmRegimeSeries out = ComputeHmmRegimes(close, 3, 0, 10);
  for (std::size_t bar = 0; bar < close.size(); ++bar) {
    EXPECT_TRUE(std::isfinite(out.bull[bar]) && std::isfinite(out.bear[bar])) << bar;
  }
}

TEST(GaussianHmmTest, NormalizeProbabilities) {
  struct Row {
    std::string name;
    std::vector<double> values, expected;
  };
  const std::vector<Row> rows = {
      {"rescales", {1, 3}, {0.25, 0.75}},
      {"clips negatives", {-1, 2, 2}, {0, 0.5, 0.5}},
      {"all zero", {0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
  };
  // Rows are copied because the call normalizes its argument in place. {-1, 2, 2} is clipped to
  // {0, 2, 2} and divided by 4; a zero sum cannot be divided by, so each entry gets an equal
  // share.
  for (auto row : rows) {
    SCOPED_TRACE(row.name);
    GaussianHmm::NormalizeProbabilities(row.values);
    for (std::size_t idx = 0; idx < row.expected.size(); ++idx)
      EXPECT_DOUBLE_EQ(row.values[idx], row.expected[idx]);
  }
}

}  // namespace
}  // namespace quorvel::indicators
