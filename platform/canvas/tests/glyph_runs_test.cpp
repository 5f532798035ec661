// Cached runs are drawn from their recorded glyphs without Pango's renderer;
// the pixels must be exactly those pango_cairo_show_layout gives for the
// same layout at the same point.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

#include "run_cache.h"
#include "surface_impl.h"
#include "zov/canvas/canvas.h"

namespace zov::canvas {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 48;

TEST(GlyphRunsTest, CachedRunsDrawTheSamePixelsAsPango) {
  struct Row {
    const char* name;
    std::string text;
    FontSpec font;
    float x;
    float baseline_y;
    float translate_x;
    Color color;
    float clip_right = 0;  // > 0: a pixel clip from the left edge to this x
  } rows[] = {
      {"price label", "3021.55", FontSpec("微软雅黑", 12), 10, 30, 0, 0xFFC0C0C0},
      {"fractional origin", "+1.25% Close", FontSpec("Tahoma", 13.5f), 10.3f, 29.7f, 0, 0xFFFFFFFF},
      {"chinese", "日K 前复权 沪深300", FontSpec("微软雅黑", 12), 4.6f, 31.2f, 0, 0xFF14C08A},
      {"bold", "MA5 12.34", FontSpec("Arial", 12, true), 2, 30, 0, 0xFFFF4D4F},
      {"italic", "成交量 12.3万", FontSpec("SimSun", 14, false, true), 3.25f, 33.5f, 0, 0xFFFFFFFF},
      {"translated", "Volume 1,234", FontSpec("Tahoma", 12), 5, 30, 7.4f, 0xFFFFFFFF},
      {"translucent colour", "0.0001", FontSpec("Tahoma", 11), 5, 30, 0, 0x80FFFFFF},
      {"combining marks", "e\xCC\x81 a\xCC\x88 n\xCC\x83", FontSpec("Tahoma", 16), 6, 32, 0, 0xFFFFFFFF},
      {"right to left", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc", FontSpec("Tahoma", 14), 6, 32, 0, 0xFFFFFFFF},
      {"tiny", "tiny 9px", FontSpec("Tahoma", 9), 1, 20, 0, 0xFFFFFFFF},
      {"large", "Ag 42", FontSpec("微软雅黑", 30), 1, 40, 0, 0xFFFFFFFF},
      {"numeric price", "1000.01", FontSpec("微软雅黑", 12), 200.0f - 37.3f, 30, 0, 0xFFC0C0C0},
      {"numeric change", "+12.5%", FontSpec("Tahoma", 13.5f), 10.3f, 29.7f, 0, 0xFFFFFFFF},
      {"numeric negative", "-0.07", FontSpec("Arial", 12, true), 2, 30, 3.5f, 0xFFFF4D4F},
      {"numeric thousands", "1,234,567.89", FontSpec("SimSun", 11), 2.5f, 30, 0, 0x80FFFFFF},
      {"numeric large", "42.0", FontSpec("微软雅黑", 30), 1, 40, 0, 0xFFFFFFFF},
      {"numeric italic", "99%", FontSpec("Tahoma", 12, false, true), 1, 30, 0, 0xFFFFFFFF},
      {"half pixel origin", "3021.55 +1.25% K", FontSpec("微软雅黑", 12), 10.5f, 30.5f, 0, 0xFFC0C0C0},
      {"clipped", "1234.56 clipped", FontSpec("Tahoma", 14), 4, 30, 0, 0xFFFFFFFF, 40},
      {"clipped and translated", "日K 3021.55", FontSpec("微软雅黑", 13), 4, 30, 2.5f, 0xC0FFFFFF, 37},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface direct(kWidth, kHeight);
    direct.Erase(0xFF14151A);
    {
      Canvas canvas(direct);
      if (row.clip_right > 0) canvas.ClipRect({0, 0, row.clip_right, float(kHeight)});
      canvas.Translate(row.translate_x, 0);
      canvas.DrawText(row.text, row.x, row.baseline_y, row.font, row.color);
    }

    Surface reference(kWidth, kHeight);
    reference.Erase(0xFF14151A);
    {
      detail::RunCache& cache = detail::RunCache::Shared();
      std::lock_guard lock(cache.mutex());
      const detail::RunCache::Run& run = cache.GetWithLayout(row.font, row.text);
      EXPECT_TRUE(run.glyphs.drawable());
      // Numeric labels are shaped without Pango: their boxes must be Pango's too.
      const detail::LayoutExtents pango = detail::PangoText::Extents(run.layout);
      EXPECT_EQ(run.extents.logical, pango.logical);
      EXPECT_EQ(run.extents.ink, pango.ink);
      EXPECT_EQ(run.extents.baseline, pango.baseline);
      cairo_t* cr = cairo_create(CairoSurfaceOf(reference));
      if (row.clip_right > 0) {
        cairo_rectangle(cr, 0, 0, row.clip_right, kHeight);
        cairo_clip(cr);
      }
      cairo_translate(cr, row.translate_x, 0);
      cairo_set_source_rgba(cr, RedOf(row.color) / 255.0, GreenOf(row.color) / 255.0,
                            BlueOf(row.color) / 255.0, AlphaOf(row.color) / 255.0);
      cairo_move_to(cr, row.x, row.baseline_y - run.extents.baseline);
      pango_cairo_show_layout(cr, run.layout);
      cairo_destroy(cr);
    }
    cairo_surface_flush(CairoSurfaceOf(reference));

    int differing = 0;
    int inked = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (direct.RawPixelAt(x, y) != reference.RawPixelAt(x, y) && differing < 4) {
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " drawn " << direct.RawPixelAt(x, y)
                        << " pango " << reference.RawPixelAt(x, y);
        }
        differing += direct.RawPixelAt(x, y) != reference.RawPixelAt(x, y);
        inked += reference.RawPixelAt(x, y) != direct.RawPixelAt(0, 0);
      }
    }
    EXPECT_GT(inked, 20) << "the text is drawn";
    EXPECT_EQ(differing, 0) << row.text;
  }
}

// Runs Pango would decorate or box go through Pango itself: same pixels too.
TEST(GlyphRunsTest, UnderlinedRunsAreLeftToPango) {
  detail::RunCache& cache = detail::RunCache::Shared();
  std::lock_guard lock(cache.mutex());
  FontSpec underlined("Tahoma", 12);
  underlined.underline = true;
  EXPECT_FALSE(cache.GetDrawable(underlined, "link text").glyphs.drawable());
  EXPECT_TRUE(cache.GetDrawable(FontSpec("Tahoma", 12), "link text").glyphs.drawable());
}

}  // namespace
}  // namespace zov::canvas
