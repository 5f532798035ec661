/*
 * Tunes glibc's allocator so that freed buffers below 32 MiB stay in the heap for reuse, until 512
 * MiB lie free at its top or ReturnFreeBuffers hands them back.
 */
#include "series/large_buffers.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace quorvel::series {

bool KeepLargeBuffersInProcess() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  constexpr int kMapAbove = 32 << 20;  // the most glibc takes
  constexpr int kTrimAbove = 512 << 20;
  const bool map = mallopt(M_MMAP_THRESHOLD, kMapAbove) == 1;
  const bool trim = mallopt(M_TRIM_THRESHOLD, kTrimAbove) == 1;
  return map && trim;
#else
  return false;
#endif
}

void ReturnFreeBuffers() {
#if defined(M_TRIM_THRESHOLD)
  malloc_trim(0);
#endif
}

}  // namespace quorvel::series
