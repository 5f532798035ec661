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

uint32_t* RowOf(uint32_t* dst, int dst_stride, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) +
                                     static_cast<ptrdiff_t>(y) * dst_stride);
}

void CompositePlain(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst, int dst_stride,
                    int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* mask_row = mask + static_cast<ptrdiff_t>(y) * mask_stride;
    uint32_t* row = RowOf(dst, dst_stride, y);
    for (int x = 0; x < width; ++x) {
      if (mask_row[x] != 0) row[x] = OverOne(src, mask_row[x], row[x]);
    }
  }
}

// Every step below is computed whatever the mask (a zero mask leaves a pixel
// as it was, a full one over an opaque colour gives the colour, as pixman's
// shortcuts do): text masks mix the three too finely for branches to pay.
// Unpacking bytes to words interleaves pixels 0,1 (low) and 2,3 (high) per
// 128-bit lane; the mask bytes are spread the same way, each to four words.

#define QUORVEL_AVX2 __attribute__((target("avx2")))

// a * b / 255 per 16-bit lane, rounded as pixman rounds.
QUORVEL_AVX2 inline __m256i Mul8(__m256i a, __m256i b) {
  return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(0x80)),
                            _mm256_set1_epi16(0x101));
}

// The source (s, its alpha broadcast in sa) through mask m over d: 16-bit lanes.
QUORVEL_AVX2 inline __m256i Over8(__m256i s, __m256i sa, __m256i m, __m256i d) {
  const __m256i keep = _mm256_xor_si256(Mul8(sa, m), _mm256_set1_epi16(0xFF));
  return _mm256_adds_epu8(Mul8(s, m), Mul8(d, keep));
}

// Eight pixels per step.
QUORVEL_AVX2 void CompositeAvx2(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst,
                                int dst_stride, int width, int height) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i source = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(src)), zero);
  const __m256i source_alpha = _mm256_set1_epi16(static_cast<int16_t>(src >> 24));
  const __m256i spread_low = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                              4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i spread_high = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                               6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i lane_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int y = 0; y < height; ++y) {
    const uint8_t* mask_row = mask + static_cast<ptrdiff_t>(y) * mask_stride;
    uint32_t* row = RowOf(dst, dst_stride, y);
    for (int x = 0; x < width; x += 8) {
      const int count = std::min(8, width - x);
      uint64_t bytes = 0;
      __builtin_memcpy(&bytes, mask_row + x, sizeof(bytes));  // within kMaskSlack
      if (count < 8) bytes &= (uint64_t(1) << (8 * count)) - 1;
      if (bytes == 0) continue;
      const __m256i m8 = _mm256_set1_epi64x(static_cast<int64_t>(bytes));
      auto* at = reinterpret_cast<__m256i*>(row + x);
      // The last pixels of a row (a narrow glyph's whole row) move through lane
      // masks, so nothing past the row is read or written.
      const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lane_index);
      const __m256i d = count == 8 ? _mm256_loadu_si256(at)
                                   : _mm256_maskload_epi32(reinterpret_cast<const int*>(at), lanes);
      const __m256i low =
          Over8(source, source_alpha, _mm256_shuffle_epi8(m8, spread_low), _mm256_unpacklo_epi8(d, zero));
      const __m256i high =
          Over8(source, source_alpha, _mm256_shuffle_epi8(m8, spread_high), _mm256_unpackhi_epi8(d, zero));
      const __m256i out = _mm256_packus_epi16(low, high);
      if (count == 8)
        _mm256_storeu_si256(at, out);
      else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(at), lanes, out);
    }
  }
}

#undef QUORVEL_AVX2
#define QUORVEL_AVX512 __attribute__((target("avx512bw,avx512vl")))

QUORVEL_AVX512 inline __m512i Mul16(__m512i a, __m512i b) {
  return _mm512_mulhi_epu16(_mm512_adds_epu16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(0x80)),
                            _mm512_set1_epi16(0x101));
}

QUORVEL_AVX512 inline __m512i Over16(__m512i s, __m512i sa, __m512i m, __m512i d) {
  const __m512i keep = _mm512_xor_si512(Mul16(sa, m), _mm512_set1_epi16(0xFF));
  return _mm512_adds_epu8(Mul16(s, m), Mul16(d, keep));
}

// GCC 12 takes the undefined start value inside its own broadcast intrinsic
// for an uninitialised read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen pixels per step; the last of a row through lane masks.
QUORVEL_AVX512 void CompositeAvx512(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst,
                                    int dst_stride, int width, int height) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i source = _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(src)), zero);
  const __m512i source_alpha = _mm512_set1_epi16(static_cast<int16_t>(src >> 24));
  // Lane k holds pixels 4k..4k+3 of the sixteen.
  alignas(64) static constexpr int8_t kSpreadLow[64] = {
      0, -1, 0, -1, 0,  -1, 0,  -1, 1,  -1, 1,  -1, 1,  -1, 1,  -1, 4,  -1, 4,  -1, 4, -1,
      4, -1, 5, -1, 5,  -1, 5,  -1, 5,  -1, 8,  -1, 8,  -1, 8,  -1, 8,  -1, 9,  -1, 9, -1,
      9, -1, 9, -1, 12, -1, 12, -1, 12, -1, 12, -1, 13, -1, 13, -1, 13, -1, 13, -1};
  alignas(64) static constexpr int8_t kSpreadHigh[64] = {
      2,  -1, 2,  -1, 2,  -1, 2,  -1, 3,  -1, 3,  -1, 3,  -1, 3,  -1, 6,  -1, 6,  -1, 6,  -1,
      6,  -1, 7,  -1, 7,  -1, 7,  -1, 7,  -1, 10, -1, 10, -1, 10, -1, 10, -1, 11, -1, 11, -1,
      11, -1, 11, -1, 14, -1, 14, -1, 14, -1, 14, -1, 15, -1, 15, -1, 15, -1, 15, -1};
  const __m512i spread_low = _mm512_load_si512(kSpreadLow);
  const __m512i spread_high = _mm512_load_si512(kSpreadHigh);
  for (int y = 0; y < height; ++y) {
    const uint8_t* mask_row = mask + static_cast<ptrdiff_t>(y) * mask_stride;
    uint32_t* row = RowOf(dst, dst_stride, y);
    for (int x = 0; x < width; x += 16) {
      const int count = std::min(16, width - x);
      const __mmask16 lanes = static_cast<__mmask16>((1u << count) - 1);
      const __m128i m16 = _mm_maskz_loadu_epi8(lanes, mask_row + x);
      if (_mm_testz_si128(m16, m16)) continue;
      const __m512i m = _mm512_broadcast_i32x4(m16);
      const __m512i d = _mm512_maskz_loadu_epi32(lanes, row + x);
      const __m512i low =
          Over16(source, source_alpha, _mm512_shuffle_epi8(m, spread_low), _mm512_unpacklo_epi8(d, zero));
      const __m512i high =
          Over16(source, source_alpha, _mm512_shuffle_epi8(m, spread_high), _mm512_unpackhi_epi8(d, zero));
      _mm512_mask_storeu_epi32(row + x, lanes, _mm512_packus_epi16(low, high));
    }
  }
}
#pragma GCC diagnostic pop

#undef QUORVEL_AVX512

using CompositeFn = void (*)(uint32_t, const uint8_t*, int, uint32_t*, int, int, int);

CompositeFn Implementation(CompositeLevel level) {
  switch (level) {
    case CompositeLevel::kAvx512:
      return CompositeAvx512;
    case CompositeLevel::kAvx2:
      return CompositeAvx2;
    case CompositeLevel::kPlain:
      break;
  }
  return CompositePlain;
}

}  // namespace

CompositeLevel BestCompositeLevel() {
  static const CompositeLevel best = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
                                         ? CompositeLevel::kAvx512
                                     : __builtin_cpu_supports("avx2") ? CompositeLevel::kAvx2
                                                                      : CompositeLevel::kPlain;
  return best;
}

void CompositeOverA8(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst, int dst_stride,
                     int width, int height) {
  static const CompositeFn best = Implementation(BestCompositeLevel());
  if (src == 0 || width <= 0 || height <= 0) return;
  best(src, mask, mask_stride, dst, dst_stride, width, height);
}

void CompositeOverA8At(CompositeLevel level, uint32_t src, const uint8_t* mask, int mask_stride,
                       uint32_t* dst, int dst_stride, int width, int height) {
  if (src == 0 || width <= 0 || height <= 0) return;
  Implementation(level)(src, mask, mask_stride, dst, dst_stride, width, height);
}

}  // namespace zov::canvas::detail
