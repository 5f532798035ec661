/*
 * Fits a hidden Markov model with two or three Gaussian states sharing one variance, then tracks
 * the state probabilities as observations arrive. FitGaussianHmm resets the parameters from a
 * window, and FitPasses alternates forward and backward passes with MaximiseStep, exchanging data
 * through the workspace ws_. The fit leaves the probabilities of its last observation in p_.
 * HmmFilterStep advances p_ by one observation with the parameters held fixed, so it must follow a
 * fit and take the observations in order without gaps.
 */
#include "indicators/gaussian_hmm.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace quorvel::indicators {
namespace {

constexpr double kMinVariance = 1e-12;
// The exponential underflows to 0 for far outliers. With this floor the densities stay positive,
// and an observation far from every state weighs them equally, leaving the choice to the prior
// probabilities.
constexpr double kMinDensity = 1e-300;
constexpr double kStayProbability = 0.88;

}  // namespace

// n_states must be 2 or 3: the fit treats anything but 2 as three states, and HmmFilterStep has
// room for three. Until a fit orders the states, the first counts as bear and the last as bull.
GaussianHmm::GaussianHmm(std::span<const double> observations, int n_states, int max_iter)
    : x_(observations),
      n_(n_states),
      max_iter_(max_iter),
      pi_(n_states, 1.0 / n_states),
      a_(static_cast<std::size_t>(n_states) * n_states),
      mu_(n_states, 0.0),
      p_(n_states, 1.0 / n_states),
      bear_(0),
      bull_(n_states - 1),
      sideways_(n_states == 3 ? 1 : -1) {
  for (int row = 0; row < n_; ++row) ResetTransitionRow(row);
}

void GaussianHmm::ResetTransitionRow(int row) {
  for (int col = 0; col < n_; ++col) {
    // The remaining 0.12 is shared among the other states: 0.12 with two states, 0.06 each with
    // three.
    a_[row * n_ + col] = row == col ? kStayProbability : (1.0 - kStayProbability) / (n_ - 1);
  }
}

// Clips negatives to 0 and scales to a sum of 1, so {-0.1, 0.3, 0.1} becomes {0, 0.75, 0.25}. If
// nothing positive is left, the result is uniform.
void GaussianHmm::NormalizeProbabilities(std::span<double> values) {
  double sum = 0.0;
  for (double& value : values) {
    if (value < 0.0) value = 0.0;
    sum += value;
  }
  if (sum > 0.0) {
    for (double& value : values) value /= sum;
  } else {
    for (double& value : values) value = 1.0 / static_cast<double>(values.size());
  }
}

// Uses the same formula and floors as the densities in FitPasses; the two must stay in step, or
// filtered bars would be weighted differently from fitted ones.
void GaussianHmm::GaussianDensity(std::size_t i, double* out) const {
  const double v = std::max(variance_, kMinVariance);
  const double norm = std::sqrt(2.0 * std::numbers::pi * v);
  for (int state = 0; state < n_; ++state) {
    const double diff = x_[i] - mu_[state];
    out[state] = std::max(std::exp(-0.5 * diff * diff / v) / norm, kMinDensity);
  }
}

// The fit does not keep state numbers in order of mean, so the roles are assigned by rank: means
// {0.002, -0.001, 0.0005} make state 1 bear, state 2 sideways and state 0 bull. Equal means keep
// index order.
void GaussianHmm::OrderHmmStates() {
  std::vector<int> order(n_);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return mu_[a] < mu_[b]; });
  bear_ = order.front();
  bull_ = order.back();
  sideways_ = n_ == 3 ? order[1] : -1;
}

// Re-estimates start, transition, mean and variance parameters from the posteriors
// in the workspace.
void GaussianHmm::MaximiseStep(std::size_t first, std::size_t length) {
  const auto n = static_cast<std::size_t>(n_);
  const double* gamma = ws_.gamma.data();
  std::copy(gamma, gamma + n, pi_.begin());
  NormalizeProbabilities(pi_);
  for (std::size_t i = 0; i < n; ++i) {
    double row_sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) row_sum += ws_.xi_sum[i * n + j];
    // A state with no expected transitions out of it gets the default row instead of a division by
    // zero.
    if (row_sum > 0.0) {
      for (std::size_t j = 0; j < n; ++j) a_[i * n + j] = ws_.xi_sum[i * n + j] / row_sum;
    } else {
      ResetTransitionRow(static_cast<int>(i));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double weight = 0.0;
    double weighted = 0.0;
    for (std::size_t t = 0; t < length; ++t) {
      weight += gamma[t * n + i];
      weighted += gamma[t * n + i] * x_[first + t];
    }
    // A state that explains almost no observations keeps its previous mean.
    if (weight > 1e-12) mu_[i] = weighted / weight;
  }
  // One variance is pooled over all states. It is measured around the new means, so it must come
  // after the loop above.
  double weight = 0.0;
  double weighted = 0.0;
  for (std::size_t t = 0; t < length; ++t) {
    for (std::size_t i = 0; i < n; ++i) {
      const double diff = x_[first + t] - mu_[i];
      weight += gamma[t * n + i];
      weighted += gamma[t * n + i] * diff * diff;
    }
  }
  if (weight > 1e-12) variance_ = std::max(kMinVariance, weighted / weight);
}

// The fit's passes with the state count fixed at compile time, so the loops over
// states unroll; each value is formed by the same operations in the same order
// as the general loops, so the results are bit for bit theirs.
template <int N>
void GaussianHmm::FitPasses(std::size_t first, std::size_t length) {
  constexpr std::size_t n = N;
  const double* x = x_.data() + first;
  double* alpha = ws_.alpha.data();
  double* beta = ws_.beta.data();
  double* gamma = ws_.gamma.data();
  double* density = ws_.density.data();
  double* scale = ws_.scale.data();
  double a[n * n];
  double mu[n];
  auto fill_densities = [&] {
    const double v = std::max(variance_, kMinVariance);
    const double norm = std::sqrt(2.0 * std::numbers::pi * v);
    for (std::size_t t = 0; t < length; ++t) {
      for (std::size_t state = 0; state < n; ++state) {
        const double diff = x[t] - mu[state];
        density[t * n + state] = std::max(std::exp(-0.5 * diff * diff / v) / norm, kMinDensity);
      }
    }
  };
  // Scaled forward pass over the densities; each alpha row sums to 1.
  auto forward = [&] {
    for (std::size_t t = 0; t < length; ++t) {
      double sum = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        double prior = 0.0;
        if (t == 0) {
          prior = pi_[i];
        } else {
          for (std::size_t j = 0; j < n; ++j) prior += alpha[(t - 1) * n + j] * a[j * n + i];
        }
        alpha[t * n + i] = prior * density[t * n + i];
        sum += alpha[t * n + i];
      }
      // Without rescaling at each step, the products of densities would shrink towards zero over a
      // long window and underflow.
      scale[t] = sum > 0.0 ? 1.0 / sum : 1.0;
      for (std::size_t i = 0; i < n; ++i) alpha[t * n + i] *= scale[t];
    }
  };
  // The passes read these local copies, so this must run again after each MaximiseStep, which
  // writes the members.
  auto load = [&] {
    std::copy(a_.begin(), a_.end(), a);
    std::copy(mu_.begin(), mu_.end(), mu);
  };
  for (int iter = 0; iter < max_iter_; ++iter) {
    load();
    fill_densities();
    forward();
    for (std::size_t i = 0; i < n; ++i) beta[(length - 1) * n + i] = scale[length - 1];
    // The test comes before the decrement, so t runs from length - 2 down to 0 and a single
    // observation skips the loop.
    for (std::size_t t = length - 1; t-- > 0;) {
      for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
          sum += a[i * n + j] * density[(t + 1) * n + j] * beta[(t + 1) * n + j];
        beta[t * n + i] = sum * scale[t];
      }
    }
    for (std::size_t t = 0; t < length; ++t) {
      double sum = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        // The product carries an extra scale factor, which dividing by the row sum removes.
        gamma[t * n + i] = alpha[t * n + i] * beta[t * n + i];
        sum += gamma[t * n + i];
      }
      const double divisor = sum > 0.0 ? sum : 1.0;
      for (std::size_t i = 0; i < n; ++i) gamma[t * n + i] /= divisor;
    }
    // Expected transition counts. Each time step is normalised to a total of 1 before it is added,
    // so all steps weigh the same.
    double xi_sum[n * n] = {};
    for (std::size_t t = 1; t < length; ++t) {
      double xi[n * n];
      double total = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          xi[i * n + j] = a[i * n + j] * alpha[(t - 1) * n + i] * density[t * n + j] * beta[t * n + j];
          total += xi[i * n + j];
        }
      }
      const double divisor = total > 0.0 ? total : 1.0;
      for (std::size_t cell = 0; cell < n * n; ++cell) xi_sum[cell] += xi[cell] / divisor;
    }
    std::copy(xi_sum, xi_sum + n * n, ws_.xi_sum.begin());
    MaximiseStep(first, length);
  }
  // The last MaximiseStep changed the parameters after alpha was computed, so one more forward
  // pass brings alpha in line with the final model.
  load();
  OrderHmmStates();
  fill_densities();
  forward();
}

// Both ends are inclusive and first must not exceed last. Every parameter is reset here, so the
// result depends on the window and not on an earlier fit.
void GaussianHmm::FitGaussianHmm(std::size_t first, std::size_t last) {
  const std::size_t length = last - first + 1;
  const auto n = static_cast<std::size_t>(n_);
  ws_.alpha.assign(length * n, 0.0);
  ws_.beta.assign(length * n, 0.0);
  ws_.gamma.assign(length * n, 0.0);
  ws_.xi_sum.assign(n * n, 0.0);
  ws_.scale.assign(length, 1.0);
  ws_.density.assign(length * n, 0.0);
  ws_.sorted.assign(x_.begin() + first, x_.begin() + last + 1);

  double mean = 0.0;
  for (double value : ws_.sorted) mean += value;
  mean /= static_cast<double>(length);
  double spread = 0.0;
  for (double value : ws_.sorted) spread += (value - mean) * (value - mean);
  const double v0 = std::max(kMinVariance, spread / static_cast<double>(length));
  const double sigma = std::sqrt(v0);

  std::sort(ws_.sorted.begin(), ws_.sorted.end());
  // Interpolates between neighbouring sorted values: with 24 observations, q = 0.25 gives position
  // 5.75, a quarter of sorted[5] plus three quarters of sorted[6].
  auto quantile = [&](double q) {
    const double pos = q * static_cast<double>(length - 1);
    const auto k = static_cast<std::size_t>(std::floor(pos));
    const double frac = pos - static_cast<double>(k);
    return (1.0 - frac) * ws_.sorted[k] + frac * ws_.sorted[std::min(k + 1, length - 1)];
  };

  std::fill(pi_.begin(), pi_.end(), 1.0 / n_);
  variance_ = v0;
  if (n_ == 2) {
    mu_ = {quantile(0.25), quantile(0.75)};
  } else {
    mu_ = {quantile(0.2), quantile(0.5), quantile(0.8)};
  }
  // Quantiles too close together (a mostly constant window): spread around the mean.
  if (std::fabs(mu_[n - 1] - mu_[0]) < 0.25 * sigma) {
    if (n_ == 2) {
      mu_ = {mean - 0.75 * sigma, mean + 0.75 * sigma};
    } else {
      mu_ = {mean - sigma, mean, mean + sigma};
    }
  }
  for (int row = 0; row < n_; ++row) ResetTransitionRow(row);

  if (n_ == 2) {
    FitPasses<2>(first, length);
  } else {
    FitPasses<3>(first, length);
  }
  // The last alpha row holds the state probabilities given the window up to its final observation,
  // the starting point for HmmFilterStep.
  std::copy(ws_.alpha.begin() + (length - 1) * n, ws_.alpha.begin() + length * n, p_.begin());
  NormalizeProbabilities(p_);
}

void GaussianHmm::HmmFilterStep(std::size_t i) {
  const auto n = static_cast<std::size_t>(n_);
  double density[3];
  GaussianDensity(i, density);
  double w[3];
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    double predicted = 0.0;
    for (std::size_t j = 0; j < n; ++j) predicted += a_[j * n + k] * p_[j];
    w[k] = predicted * density[k];
    sum += w[k];
  }
  // Predicted {0.7, 0.3} with densities {2, 1} gives weights {1.4, 0.3}, hence about {0.82, 0.18}.
  for (std::size_t k = 0; k < n; ++k) p_[k] = sum > 0.0 ? w[k] / sum : 1.0 / n_;
}

}  // namespace quorvel::indicators
