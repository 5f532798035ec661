#include "mask_composite.h"

#include <immintrin.h>

#include <algorithm>

namespace zov::canvas::detail {

namespace {

// One pixel: the source taken by the mask, then over the destination.
inline uint32_t OverOne(uint32_t src, uint32_t m, uint32_t d) {
  const uint32_t keep = 255 - MulUn8(src >> 24, m);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = MulUn8((src >> shift) & 0xFF, m) + MulUn8((d >> shift) & 0xFF, keep);
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

void CompositeRowPlain(uint32_t src, const uint8_t* mask, uint32_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    if (mask[x] != 0) dst[x] = OverOne(src, mask[x], dst[x]);
  }
}

#define QUORVEL_WIDE __attribute__((target("avx2")))

// a * b / 255 per 16-bit lane, rounded as pixman rounds.
QUORVEL_WIDE inline __m256i MulWide(__m256i a, __m256i b) {
  return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(0x80)),
                            _mm256_set1_epi16(0x101));
}

// The source (s, its alpha broadcast in sa) through mask m over d: 16-bit lanes.
QUORVEL_WIDE inline __m256i OverWide(__m256i s, __m256i sa, __m256i m, __m256i d) {
  const __m256i keep = _mm256_xor_si256(MulWide(sa, m), _mm256_set1_epi16(0xFF));
  return _mm256_adds_epu8(MulWide(s, m), MulWide(d, keep));
}

// Eight pixels per step, every step computed (a zero mask leaves a pixel as
// it was, a full one over an opaque colour gives the colour, as pixman's
// shortcuts do): text masks mix the three too finely for branches to pay.
QUORVEL_WIDE void CompositeWide(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst,
                                int dst_stride, int width, int height) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i source = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(src)), zero);
  const __m256i source_alpha = _mm256_set1_epi16(static_cast<int16_t>(src >> 24));
  // Unpacking bytes interleaves pixels 0,1 | 4,5 (low) and 2,3 | 6,7 (high)
  // per 128-bit lane; the mask bytes are spread the same way, each to four words.
  const __m256i spread_low = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                              4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i spread_high = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                               6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* mask_row = mask + static_cast<ptrdiff_t>(y) * mask_stride;
    auto* row =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dst_stride);
    for (int x = 0; x < width; x += 8) {
      const int count = std::min(8, width - x);
      uint64_t bytes = 0;
      __builtin_memcpy(&bytes, mask_row + x, sizeof(bytes));
      if (count < 8) bytes &= (uint64_t(1) << (8 * count)) - 1;
      if (bytes == 0) continue;
      const __m256i m8 = _mm256_set1_epi64x(static_cast<int64_t>(bytes));
      auto* at = reinterpret_cast<__m256i*>(row + x);
      // The last few pixels of a row (a narrow glyph's whole row) move through
      // lane masks, so nothing past the row is read or written.
      const __m256i lanes =
          _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      const __m256i d = count == 8 ? _mm256_loadu_si256(at)
                                   : _mm256_maskload_epi32(reinterpret_cast<const int*>(at), lanes);
      const __m256i low =
          OverWide(source, source_alpha, _mm256_shuffle_epi8(m8, spread_low), _mm256_unpacklo_epi8(d, zero));
      const __m256i high =
          OverWide(source, source_alpha, _mm256_shuffle_epi8(m8, spread_high), _mm256_unpackhi_epi8(d, zero));
      const __m256i out = _mm256_packus_epi16(low, high);
      if (count == 8)
        _mm256_storeu_si256(at, out);
      else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(at), lanes, out);
    }
  }
}

#undef QUORVEL_WIDE

bool HasWide() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

}  // namespace

void CompositeOverA8(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst, int dst_stride,
                     int width, int height) {
  if (src == 0 || width <= 0 || height <= 0) return;
  if (HasWide()) {
    CompositeWide(src, mask, mask_stride, dst, dst_stride, width, height);
    return;
  }
  for (int y = 0; y < height; ++y) {
    CompositeRowPlain(
        src, mask + static_cast<ptrdiff_t>(y) * mask_stride,
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dst_stride),
        width);
  }
}

}  // namespace zov::canvas::detail
