#include "series/rolling_extreme.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace quorvel::series {
namespace {

// Blocks of `window` bars (van Herk / Gil-Werman): a window that ends at bar i
// is the tail of the block before i's block plus the head of i's block, so its
// extreme is one comparison between that tail's extreme (kept per block in a
// scratch of window + 1 values) and the running extreme of i's block. Two
// comparisons per bar whatever the window, and no data-dependent branches.
// NaN reads as the worst value; a running count of NaN tells an empty window
// (all NaN) apart from one whose extreme really is that infinity.
template <bool kHighest>
void RollingExtreme(std::span<const double> values, std::int64_t window, ExtremeNaN nan_rule,
                    std::span<double> out) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kWorst =
      kHighest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  const auto n = static_cast<std::int64_t>(values.size());
  if (n == 0) return;
  if (window < 1) {
    std::fill(out.begin(), out.end(), kNaN);
    return;
  }
  const double* x = values.data();
  auto key = [](double v) { return v != v ? kWorst : v; };
  auto better = [](double a, double b) { return kHighest ? (a > b ? a : b) : (a < b ? a : b); };
  const std::int64_t w = std::min(window, n);
  // tail[j]: extreme of the previous block from its bar j to its end; tail[w] is empty.
  std::vector<double> tail(static_cast<std::size_t>(w) + 1, kWorst);
  const bool first_wins = nan_rule == ExtremeNaN::kFirstWins;
  // Without NaN both rules give the extreme itself: no counting, no reading
  // of the window's first bar (the same comparisons, so the same bits).
  std::int64_t nan_total = 0;
  for (std::int64_t bar = 0; bar < n; ++bar) nan_total += x[bar] != x[bar];
  std::int64_t nan_count = 0;
  for (std::int64_t block = 0; block < n; block += w) {
    const std::int64_t block_end = std::min(block + w, n);
    double head = kWorst;
    if (nan_total == 0) {
      for (std::int64_t bar = block; bar < block_end; ++bar) {
        head = better(x[bar], head);
        out[static_cast<std::size_t>(bar)] =
            block == 0 ? head : better(tail[static_cast<std::size_t>(bar - block + 1)], head);
      }
    }
    for (std::int64_t bar = block; nan_total != 0 && bar < block_end; ++bar) {
      head = better(key(x[bar]), head);
      const double extreme =
          block == 0 ? head : better(tail[static_cast<std::size_t>(bar - block + 1)], head);
      nan_count += x[bar] != x[bar];
      std::int64_t first = 0;
      if (bar >= w) {
        first = bar - w + 1;
        nan_count -= x[bar - w] != x[bar - w];
      }
      const bool all_nan = nan_count == bar - first + 1;
      out[static_cast<std::size_t>(bar)] =
          first_wins ? (x[first] != x[first] ? x[first] : extreme) : (all_nan ? kNaN : extreme);
    }
    if (block_end < n) {
      double running = kWorst;
      for (std::int64_t j = w - 1; j >= 0; --j) {
        running = better(key(x[block + j]), running);
        tail[static_cast<std::size_t>(j)] = running;
      }
    }
  }
}

}  // namespace

void RollingHighest(std::span<const double> values, std::int64_t window, ExtremeNaN nan_rule,
                    std::span<double> out) {
  RollingExtreme<true>(values, window, nan_rule, out);
}

void RollingLowest(std::span<const double> values, std::int64_t window, ExtremeNaN nan_rule,
                   std::span<double> out) {
  RollingExtreme<false>(values, window, nan_rule, out);
}

}  // namespace quorvel::series
