#include "series/elementwise.h"

#include <cmath>
#include <cstddef>

namespace quorvel::series {

// Built twice, picked at load time: the wider vector registers halve the
// divisions and roots issued; IEEE rounding makes both give the same bits.
// Not under the thread sanitizer: the picker runs before its runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUORVEL_SERIES_WIDE_CLONES __attribute__((target_clones("avx", "default")))
#else
#define QUORVEL_SERIES_WIDE_CLONES
#endif

// Built for AVX2 as well: the eight lanes of a deviation sum are two
// registers instead of four. Neither build has fused multiply-adds.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUORVEL_SERIES_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORVEL_SERIES_AVX2_CLONES
#endif

QUORVEL_SERIES_WIDE_CLONES void DivideInPlace(std::span<double> values, double divisor) {
  double* v = values.data();
  const std::size_t n = values.size();
  for (std::size_t k = 0; k < n; ++k) v[k] = v[k] / divisor;
}

QUORVEL_SERIES_WIDE_CLONES void SquareRootInPlace(std::span<double> values) {
  double* v = values.data();
  const std::size_t n = values.size();
  for (std::size_t k = 0; k < n; ++k) v[k] = std::sqrt(v[k]);
}

QUORVEL_SERIES_AVX2_CLONES void MeanAbsoluteDeviations(const double* values, std::int64_t window,
                                                       std::int64_t first, std::int64_t count,
                                                       const double* centers, double* deviations) {
  constexpr std::int64_t kLanes = 8;
  const double size = static_cast<double>(window);
  for (std::int64_t j = 0; j < count; ++j) {
    const double center = centers[j];
    const double* w = values + (first + j - window + 1);
    double lanes[kLanes] = {};
    std::int64_t k = 0;
    for (; k + kLanes <= window; k += kLanes) {
      for (std::int64_t lane = 0; lane < kLanes; ++lane) lanes[lane] += std::fabs(w[k + lane] - center);
    }
    for (; k < window; ++k) lanes[0] += std::fabs(w[k] - center);
    deviations[j] =
        (((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]))) /
        size;
  }
}

}  // namespace quorvel::series
