#pragma once
// Bull / sideways / bear regimes from a Gaussian hidden Markov model fitted to
// smoothed log returns over a rolling window, refitted every few bars and
// filtered forward in between.

#include <cstdint>
#include <span>
#include <vector>

#include "indicators/series_arg.h"

namespace quorvel::indicators {

// Per-bar result, every sequence of the input's length.
struct HmmRegimeSeries {
  std::vector<double> bull;             // percent
  std::vector<double> sideways;         // percent; 0 with two states
  std::vector<double> bear;             // percent
  std::vector<double> bull_minus_bear;  // percentage points
  std::vector<std::int32_t> state;      // 0 bear, 1 sideways, 2 bull
};

// Clamps n_states to [2, 3] and max_iter to [1, 50]; window <= 0 means an expanding
// window. Fewer than 3 closes give zeros and state 1. Never fails.
HmmRegimeSeries ComputeHmmRegimes(std::span<const double> close, int n_states, int window, int max_iter);

namespace script {

// The script's tuple (bull, sideways, bear, bull minus bear, state as 0.0/1.0/2.0).
struct HmmLines {
  Series bull, sideways, bear, bull_minus_bear, state;
};

zov::Result<HmmLines> HMM(const SeriesArg& close, int n_states = 3, int window = 250, int max_iter = 15);

}  // namespace script
}  // namespace quorvel::indicators
