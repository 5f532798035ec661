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

}  // namespace quorvel::series
