#pragma once
// The model behind ComputeHmmRegimes: Gaussian emissions with one shared (tied)
// variance, fitted by a fixed number of Baum-Welch passes. Exposed for tests.

#include <cstddef>
#include <span>
#include <vector>

namespace quorvel::indicators {

// Fit buffers for a window of T observations, resized at each fit.
struct HmmWorkspace {
  std::vector<double> alpha;    // T x n, scaled forward variables
  std::vector<double> beta;     // T x n, backward variables
  std::vector<double> gamma;    // T x n, state posteriors
  std::vector<double> xi_sum;   // n x n, pair posteriors summed over t
  std::vector<double> scale;    // T scale factors
  std::vector<double> density;  // T x n emission densities for the current parameters
  std::vector<double> sorted;   // sorted copy of the window
};

class GaussianHmm {
 public:
  // `observations` must outlive the model; n_states is 2 or 3, max_iter >= 1.
  GaussianHmm(std::span<const double> observations, int n_states, int max_iter);

  // Fits on observations[first .. last] from a fresh quantile start and leaves the
  // filtered probabilities of `last` in probabilities().
  void FitGaussianHmm(std::size_t first, std::size_t last);
  // Advances the filtered probabilities by observation i with the current parameters.
  void HmmFilterStep(std::size_t i);

  // Clips negatives to 0 and rescales to sum 1; a non-positive sum gives equal shares.
  static void NormalizeProbabilities(std::span<double> values);

  int states() const { return n_; }
  const std::vector<double>& probabilities() const { return p_; }
  const std::vector<double>& means() const { return mu_; }
  const std::vector<double>& transitions() const { return a_; }  // row-major n x n
  double variance() const { return variance_; }
  int bear_state() const { return bear_; }
  int bull_state() const { return bull_; }
  int sideways_state() const { return sideways_; }  // -1 with two states

 private:
  void GaussianDensity(std::size_t i, double* out) const;
  void OrderHmmStates();
  void ResetTransitionRow(int row);
  void MaximiseStep(std::size_t first, std::size_t length);
  template <int N>
  void FitPasses(std::size_t first, std::size_t length);

  std::span<const double> x_;
  int n_;
  int max_iter_;
  std::vector<double> pi_;
  std::vector<double> a_;
  std::vector<double> mu_;
  double variance_ = 1e-12;
  std::vector<double> p_;
  int bear_ = 0;
  int bull_ = 0;
  int sideways_ = -1;
  HmmWorkspace ws_;
};

}  // namespace quorvel::indicators
