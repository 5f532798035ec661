// Runs drawn from cached coverage must give the pixels pixman gives Cairo's
// glyphs: the same rounding in every channel, whatever the row width.
#include "mask_composite.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zov::canvas::detail {
namespace {

struct Case {
  const char* name;
  // No colour channel may exceed alpha: 0x90905060 has alpha 0x90 and red 0x90, the largest red it
  // can hold.
  uint32_t src;  // premultiplied
  int width;
  int height;
};

TEST(MaskCompositeTest, MatchesPixmanOverSolidThroughA8) {
  const Case cases[] = {
      {"opaque, one pixel", 0xFFC0C0C0, 1, 1},       {"opaque, narrow glyph", 0xFFFFFFFF, 7, 9},
      {"translucent, eight wide", 0x80404040, 8, 3}, {"translucent, odd width", 0x90905060, 13, 5},
      {"opaque, a run", 0xFF14C08A, 104, 13},        {"faint", 0x01010000, 33, 4},
      {"opaque black", 0xFF000000, 17, 6},           {"sixteen wide", 0xC0A0B0C0, 16, 4},
      {"one past sixteen", 0xFFFFFFFF, 33, 3},
  };
  // The fixed seed repeats the same sequence on each run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Rounded up to a multiple of four, as pixman requires of a stride in bytes: width 13 gives
    // 16.
    const int mask_stride = (row.width + 3) / 4 * 4;
    const int dst_stride = (row.width + 3) * 4;  // a wider target: pixels right of the box stay untouched
    std::vector<uint32_t> mask_words(size_t(mask_stride / 4) * row.height + kMaskSlack / 4);
    auto* mask = reinterpret_cast<uint8_t*>(mask_words.data());
    std::vector<uint32_t> dst(size_t(dst_stride / 4) * row.height);
    // Row padding and slack get random bytes too, so a compositor that took them for coverage
    // would differ from pixman.
    for (size_t idx = 0; idx < mask_words.size() * 4; ++idx) {
      // Runs of empty and full coverage between partial values, as glyphs have.
      const uint32_t pick = random() % 4;
      mask[idx] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(random());
    }
    for (uint32_t& pixel : dst) {
      const uint32_t alpha = random() % 3 == 0 ? 255 : random() % 256;
      // Capping each channel at alpha keeps the target pixels premultiplied.
      auto channel = [&] { return alpha == 0 ? 0u : uint32_t(random() % (alpha + 1)); };
      pixel = alpha << 24 | channel() << 16 | channel() << 8 | channel();
    }
    std::vector<uint32_t> expected = dst;
    // Multiplying by 257 widens 8 bits to pixman's 16 without loss: 0xC0 becomes 0xC0C0 and 0xFF
    // becomes 0xFFFF.
    const pixman_color_t color{uint16_t(((row.src >> 16) & 0xFF) * 257),
                               uint16_t(((row.src >> 8) & 0xFF) * 257), uint16_t((row.src & 0xFF) * 257),
                               uint16_t((row.src >> 24) * 257)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    pixman_image_t* mask_image =
        pixman_image_create_bits(PIXMAN_a8, row.width, row.height, mask_words.data(), mask_stride);
    // The image wraps the memory of `expected` and does not copy it, so compositing writes the
    // reference pixels straight into the vector.
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, row.width + 3, row.height, expected.data(), dst_stride);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, mask_image, target, 0, 0, 0, 0, 0, 0, row.width,
                             row.height);
    pixman_image_unref(target);
    pixman_image_unref(mask_image);
    pixman_image_unref(solid);

    // Every instruction set this processor has, and the one drawing picks.
    std::vector<CompositeLevel> levels{CompositeLevel::kPlain};
    // A level is added only if the processor reaches it, as running unsupported instructions would
    // kill the test. The comparisons rely on the levels being declared in ascending order.
    if (BestCompositeLevel() >= CompositeLevel::kAvx2) levels.push_back(CompositeLevel::kAvx2);
    if (BestCompositeLevel() >= CompositeLevel::kAvx512) levels.push_back(CompositeLevel::kAvx512);
    for (const CompositeLevel level : levels) {
      SCOPED_TRACE(int(level));
      // Every level starts from its own copy, leaving dst as the untouched input for the next one.
      std::vector<uint32_t> drawn = dst;
      CompositeOverA8At(level, row.src, mask, mask_stride, drawn.data(), dst_stride, row.width, row.height);
      int differing = 0;
      for (size_t idx = 0; idx < drawn.size(); ++idx) {
        // All differing pixels are counted, but only the first four are printed.
        if (drawn[idx] != expected[idx] && ++differing <= 4)
          ADD_FAILURE() << "pixel " << idx << std::hex << " composited " << drawn[idx] << " pixman "
                        << expected[idx];
      }
      EXPECT_EQ(differing, 0);
    }
    // This is the last use of dst, so it is drawn in place. Comparing whole vectors also covers
    // the three columns right of the box.
    CompositeOverA8(row.src, mask, mask_stride, dst.data(), dst_stride, row.width, row.height);
    EXPECT_EQ(dst, expected);
  }
}

}  // namespace
}  // namespace zov::canvas::detail
