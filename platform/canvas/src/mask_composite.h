#pragma once
// Internal: one premultiplied colour composited over 32-bit pixels through an
// 8-bit coverage mask, with exactly the arithmetic of pixman's solid-over-a8
// path (the one Cairo's glyph drawing ends in), eight or sixteen pixels at a
// time where the processor allows. Text drawn without Cairo composites with it.

#include <cstddef>
#include <cstdint>

namespace zov::canvas::detail {

// Mask rows are read eight bytes at a time: the bytes up to kMaskSlack past
// the end of the mask's last row must be readable (their values do not matter).
inline constexpr size_t kMaskSlack = 8;

// dst: the top-left pixel of the box, dst_stride in bytes; mask likewise, one
// byte per pixel. src: premultiplied 0xAARRGGBB.
void CompositeOverA8(uint32_t src, const uint8_t* mask, int mask_stride, uint32_t* dst, int dst_stride,
                     int width, int height);

// The same at a given instruction set (for tests: every level this processor
// has must give the same pixels).
enum class CompositeLevel : uint8_t { kPlain, kAvx2, kAvx512 };
CompositeLevel BestCompositeLevel();
void CompositeOverA8At(CompositeLevel level, uint32_t src, const uint8_t* mask, int mask_stride,
                       uint32_t* dst, int dst_stride, int width, int height);

// Pixman's rounded a * b / 255 for bytes.
inline uint32_t MulUn8(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 0x80;
  return (t + (t >> 8)) >> 8;
}

}  // namespace zov::canvas::detail
