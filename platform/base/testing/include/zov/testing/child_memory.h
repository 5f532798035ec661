#pragma once
// The peak memory of the programs a test started and waited for.

#include <sys/resource.h>

#include <cstdint>

namespace zov::testing {

// The largest resident size of the children waited for, in bytes.
inline int64_t PeakChildBytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

// A sanitizer's shadow memory and quarantine swamp the program's own figure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kChildMemoryMeasured = false;
#else
inline constexpr bool kChildMemoryMeasured = true;
#endif

}  // namespace zov::testing
