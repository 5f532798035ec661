// Cached runs are drawn from their recorded glyphs without Pango's renderer;
// the pixels must be exactly those pango_cairo_show_layout gives for the
// same layout at the same point.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "run_cache.h"
#include "surface_impl.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/text_measurer.h"

namespace zov::canvas {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 48;

struct Row {
  const char* name;
  std::string text;
  FontSpec font;
  float x;
  float baseline_y;
  float translate_x;
  Color color;
  float clip_right = 0;  // > 0: a clip from the left edge to this x
  RectF clip{};          // not empty: a clip rectangle (before the translation)
  int masked = -1;       // 1: drawn again from its coverage mask, 0: by Cairo, -1: either
  bool fresh = false;    // drawn before anything else asks the cache for it
  int min_inked = 20;    // pixels the text must ink
};

bool IsNumeric(const std::string& text) {
  return text.find_first_not_of("0123456789.,+-%") == std::string::npos;
}

// Draws the row through the canvas several times (the first draws shape and
// record it, later ones composite its cached coverage) and each time compares
// with Pango drawing the same layout on its own.
void ExpectSameAsPango(const Row& row) {
  SCOPED_TRACE(row.name);
  detail::RunCache& cache = detail::RunCache::Shared();
  if (!row.fresh) {
    std::lock_guard lock(cache.mutex());
    cache.GetDrawable(row.font, row.text);
    cache.GetWithLayout(row.font, row.text);
  }
  std::vector<Surface> passes;
  for (int pass = 0; pass < 5; ++pass) {
    passes.emplace_back(kWidth, kHeight);
    Surface& direct = passes.back();
    direct.Erase(0xFF14151A);
    {
      Canvas canvas(direct);
      if (row.clip_right > 0) canvas.ClipRect({0, 0, row.clip_right, float(kHeight)});
      if (!row.clip.IsEmpty()) canvas.ClipRect(row.clip);
      canvas.Translate(row.translate_x, 0);
      canvas.DrawText(row.text, row.x, row.baseline_y, row.font, row.color);
    }
    if (row.fresh) {
      // A numeric label is kept from its second draw; other text from its first.
      std::lock_guard lock(cache.mutex());
      EXPECT_EQ(cache.Holds(row.font, row.text), pass > 0 || !IsNumeric(row.text)) << "pass " << pass;
    }
  }

  Surface reference(kWidth, kHeight);
  reference.Erase(0xFF14151A);
  {
    std::lock_guard lock(cache.mutex());
    cache.GetDrawable(row.font, row.text);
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
    if (!row.clip.IsEmpty()) {
      cairo_rectangle(cr, row.clip.left, row.clip.top, row.clip.width(), row.clip.height());
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_clip(cr);
    }
    cairo_translate(cr, row.translate_x, 0);
    cairo_set_source_rgba(cr, RedOf(row.color) / 255.0, GreenOf(row.color) / 255.0, BlueOf(row.color) / 255.0,
                          AlphaOf(row.color) / 255.0);
    cairo_move_to(cr, row.x, row.baseline_y - run.extents.baseline);
    pango_cairo_show_layout(cr, run.layout);
    cairo_destroy(cr);
  }
  cairo_surface_flush(CairoSurfaceOf(reference));

  for (size_t pass = 0; pass < passes.size(); ++pass) {
    SCOPED_TRACE(pass);
    const Surface& direct = passes[pass];
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (direct.RawPixelAt(x, y) != reference.RawPixelAt(x, y) && differing < 4) {
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " drawn " << direct.RawPixelAt(x, y)
                        << " pango " << reference.RawPixelAt(x, y);
        }
        differing += direct.RawPixelAt(x, y) != reference.RawPixelAt(x, y);
        inked += reference.RawPixelAt(x, y) != 0xFF14151A;
      }
    }
    EXPECT_GE(inked, row.min_inked) << "the text is drawn";
    EXPECT_EQ(differing, 0) << row.text;
  }
  std::lock_guard lock(cache.mutex());
  const size_t masks = cache.GetDrawable(row.font, row.text).masks.usable();
  if (row.masked == 0) {
    EXPECT_EQ(masks, 0u) << "left to Cairo";
  }
  if (row.masked == 1) {
    EXPECT_GE(masks, 1u) << "drawn from its mask";
  }
}

TEST(GlyphRunsTest, CachedRunsDrawTheSamePixelsAsPango) {
  const Row rows[] = {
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
  for (const Row& row : rows) ExpectSameAsPango(row);
}

// Drawn again, a run is composited from its cached coverage: glyphs whose ink
// shares pixels (composited one by one by Cairo, or added first where their
// boxes overlap), clip edges through the glyphs, and what must stay Cairo's
// (a clip with partial pixels, glyphs off the surface) keep Pango's pixels.
TEST(GlyphRunsTest, CoverageOfRunsDrawnAgainKeepsPangosPixels) {
  const Row rows[] = {
      {"neighbouring ink", "3021.55 +1.25% K", FontSpec("微软雅黑", 12), 40, 30, 0, 0xFFC0C0C0, 0, {}, 1},
      {"neighbouring ink, translucent",
       "3021.55 +1.25% K",
       FontSpec("微软雅黑", 12),
       40.25f,
       30.75f,
       0,
       0x90FF4D4F,
       0,
       {},
       1},
      {"tight italic bold", "WAVE fifl //\\ VAV", FontSpec("Arial", 15, true, true), 3.4f, 32, 0, 0xFFFFFFFF},
      {"overlapping marks", "e\xCC\x81 a\xCC\x88 n\xCC\x83 o\xCC\x82", FontSpec("Tahoma", 18), 5, 34, 0,
       0xC0FFFFFF},
      {"bold chinese", "沪深300 前复权", FontSpec("微软雅黑", 13, true), 2.75f, 31.5f, 1.5f, 0xFFFFD700},
      {"clip through glyphs", "1234.56 Close", FontSpec("Tahoma", 14), 4, 30, 0, 0xFFFFFFFF, 0,
       RectF{20, 22, 71, 40}, 1},
      {"clip with partial pixels", "7890.12 Open", FontSpec("Tahoma", 14), 4, 30, 0, 0xFFFFFFFF, 0,
       RectF{20.5f, 21.3f, 70.6f, 40}, 0},
      {"translated clip", "日K 3021.55", FontSpec("微软雅黑", 13), 4, 30, 12, 0xFFFFFFFF, 0,
       RectF{3, 0, 60, 28}, 1},
      {"partly off the surface",
       "-12.5% 3021.55",
       FontSpec("Tahoma", 14),
       -20.5f,
       12,
       0,
       0xFFFFFFFF,
       0,
       {},
       0},
      {"off the bottom", "Volume 1,234", FontSpec("Tahoma", 14), 180, 51, 0, 0xFFFFFFFF, 0, {}, 0},
  };
  for (const Row& row : rows) ExpectSameAsPango(row);
}

// Labels never seen before are drawn glyph by glyph from each glyph's
// coverage (one by one, or added first where Cairo sees their boxes overlap),
// numeric ones without being stored until drawn again: Pango's pixels on
// every draw, including where neighbouring glyphs share pixels.
TEST(GlyphRunsTest, NewLabelsDrawTheSamePixelsAsPango) {
  auto fresh = [](Row row) {
    row.fresh = true;
    return row;
  };
  const Row rows[] = {
      fresh({"price", "2718.28", FontSpec("微软雅黑", 12), 10, 30, 0, 0xFFC0C0C0}),
      fresh({"half pixel origin", "31415.93", FontSpec("微软雅黑", 12), 10.5f, 30.5f, 0, 0xFFC0C0C0}),
      fresh({"quarter pixel origin", "-0.0625", FontSpec("Tahoma", 13.5f), 3.25f, 29.75f, 0, 0xFFFFFFFF}),
      fresh({"three quarters", "8642.1357", FontSpec("微软雅黑", 12), 40.75f, 30.25f, 0, 0xFF14C08A}),
      fresh({"bold", "+88.88%", FontSpec("Arial", 12, true), 2, 30, 0, 0xFFFF4D4F}),
      fresh({"bold chinese font", "4096.25", FontSpec("微软雅黑", 13, true), 2.5f, 30, 0, 0xFFFFD700}),
      fresh({"large", "1,048,576", FontSpec("微软雅黑", 30), 1, 40, 0, 0xFFFFFFFF}),
      fresh({"tiny", "0.5", FontSpec("Tahoma", 9), 1.5f, 20, 0, 0xFFFFFFFF}),
      fresh({"translucent", "577.2156", FontSpec("Tahoma", 11), 5, 30, 0, 0x80FFFFFF}),
      fresh({"translated", "6.02214", FontSpec("SimSun", 11), 5, 30, 7.4f, 0xFFFFFFFF}),
      fresh({"italic", "96%", FontSpec("Tahoma", 12, false, true), 1, 30, 0, 0xFFFFFFFF}),
      fresh({"clipped", "1618.03", FontSpec("Tahoma", 14), 4, 30, 0, 0xFFFFFFFF, 30}),
      fresh({"clip through glyphs", "1414.21", FontSpec("Tahoma", 14), 4, 30, 0, 0xFFFFFFFF, 0,
             RectF{20, 22, 45, 40}}),
      fresh({"clip with partial pixels", "1732.05", FontSpec("Tahoma", 14), 4, 30, 0, 0xFFFFFFFF, 0,
             RectF{20.5f, 21.3f, 50.6f, 40}}),
      fresh({"partly off the surface", "-2.71828", FontSpec("Tahoma", 14), -20.5f, 12, 0, 0xFFFFFFFF}),
      fresh({"kerned letters", "AVAV To 7.7", FontSpec("Arial", 15), 3.5f, 30, 0, 0xFFFFFFFF}),
      fresh({"mixed chinese", "沪深 3021.55", FontSpec("微软雅黑", 12), 4.6f, 31.2f, 0, 0xFF14C08A}),
      fresh(
          {"tight bold italic", "VAWAV ffi //", FontSpec("Arial", 15, true, true), 3.4f, 32, 0, 0xC0FFFFFF}),
      fresh({"marks", "o\xCC\x82 u\xCC\x88 1.5", FontSpec("Tahoma", 18), 5, 34, 0, 0xFFFFFFFF}),
  };
  for (const Row& row : rows) ExpectSameAsPango(row);
}

// Many labels never seen before, of every kind a chart draws, at random
// sizes, styles, colours and sub-pixel origins: the first draw is Pango's.
TEST(GlyphRunsTest, RandomNewLabelsDrawTheSamePixelsAsPango) {
  std::mt19937 random(20261218);
  const char* families[] = {"微软雅黑", "Tahoma", "Arial", "SimSun", "Consolas"};
  const char* pieces[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".",  ",",  "+",
                          "-", "%", "A", "V", "W", "f", "i", "T", "o", " ", "日", "万", "沪"};
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  for (int case_idx = 0; case_idx < 300; ++case_idx) {
    Row row{};
    row.name = "random";
    const bool numeric = case_idx % 3 != 0;
    const size_t choices = numeric ? 15 : std::size(pieces);
    const size_t length = 1 + random() % 12;
    for (size_t idx = 0; idx < length; ++idx) row.text += pieces[random() % choices];
    row.text += "#" + std::to_string(case_idx);  // never drawn before
    if (numeric) row.text = std::to_string(case_idx) + "." + row.text.substr(0, length);
    row.font = FontSpec(families[random() % std::size(families)], float(std::round(uniform(8, 22) * 4) / 4),
                        random() % 4 == 0, random() % 6 == 0);
    row.x = float(uniform(0, 60));
    row.baseline_y = float(uniform(22, 40));
    row.translate_x = random() % 4 == 0 ? float(uniform(0, 10)) : 0;
    row.color =
        (random() % 3 == 0 ? uint32_t(64 + random() % 192) << 24 : 0xFF000000u) | (random() & 0xFFFFFF);
    row.fresh = true;
    row.min_inked = 1;
    SCOPED_TRACE(row.text + " in " + row.font.family + " " + std::to_string(row.font.size_px));
    ExpectSameAsPango(row);
  }
}

// Glyph coverage is bounded: once full no more is made, and it starts again
// empty at the next run drawn.
TEST(GlyphRunsTest, GlyphCoverageStaysBounded) {
  cairo_font_face_t* face =
      cairo_toy_font_face_create("Tahoma", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, 12, 12);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_glyph_t* glyphs = nullptr;
  int glyph_count = 0;
  ASSERT_EQ(cairo_scaled_font_text_to_glyphs(font, 0, 0, "0123", 4, &glyphs, &glyph_count, nullptr, nullptr,
                                             nullptr),
            CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(glyph_count, 4);

  detail::GlyphMasks masks(size_t(1) << 20, 3);
  for (int idx = 0; idx < 3; ++idx) {
    const detail::GlyphMasks::Mask* mask = masks.Find(font, glyphs[idx].index, true);
    ASSERT_NE(mask, nullptr);
    EXPECT_GT(mask->width, 0) << "a digit inks";
  }
  EXPECT_EQ(masks.Find(font, glyphs[0].index, false), masks.Find(font, glyphs[0].index, true)) << "kept";
  EXPECT_EQ(masks.Find(font, glyphs[3].index, true), nullptr) << "full";
  EXPECT_EQ(masks.size(), 3u);
  masks.Trim();
  EXPECT_EQ(masks.size(), 0u);
  EXPECT_EQ(masks.bytes(), 0u);
  EXPECT_NE(masks.Find(font, glyphs[3].index, true), nullptr);

  cairo_glyph_free(glyphs);
  cairo_scaled_font_destroy(font);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(face);
}

// How Cairo composites one show call's glyphs, read from their ink boxes:
// added first once a glyph's box overlaps the box of those before it.
TEST(GlyphRunsTest, GlyphsAreAddedFirstWhereTheirBoxesOverlap) {
  auto mask = [](double left, double top, double right, double bottom) {
    detail::GlyphMasks::Mask m;
    m.usable = true;
    m.ink_left = left, m.ink_top = top, m.ink_right = right, m.ink_bottom = bottom;
    m.inks_box = right > left && bottom > top;
    return m;
  };
  const detail::GlyphMasks::Mask digit = mask(0.4, -8.6, 5.9, 0.1);
  const detail::GlyphMasks::Mask wide = mask(-0.5, -8.6, 7.2, 0.1);
  const detail::GlyphMasks::Mask narrow = mask(0.4, -8.6, 5.6, 0.1);
  const detail::GlyphMasks::Mask flush = mask(0.9, -8.6, 5.9, 0.1);
  const detail::GlyphMasks::Mask empty = mask(0, 0, 0, 0);
  using Way = detail::GlyphMasks::Way;
  struct Case {
    const char* name;
    std::vector<detail::GlyphMasks::Placed> glyphs;
    Way expected;
  };
  const Case cases[] = {
      {"one glyph", {{&wide, 10, 30, 10.2, 30}}, Way::kOneByOne},
      {"apart", {{&digit, 10, 30, 10, 30}, {&digit, 17, 30, 16.6, 30}}, Way::kOneByOne},
      {"overlapping", {{&wide, 10, 30, 10, 30}, {&wide, 16, 30, 16.1, 30}}, Way::kAdded},
      {"edges within a 64th", {{&digit, 10, 30, 10, 30}, {&flush, 15, 30, 15, 30}}, Way::kUnknown},
      {"overlapping an earlier one",
       {{&wide, 10, 30, 10, 30}, {&digit, 30, 30, 30, 30}, {&digit, 14, 30, 14, 30}},
       Way::kAdded},
      {"rounded and exact disagree", {{&narrow, 10, 30, 10, 30}, {&digit, 15, 30, 15.3, 30}}, Way::kUnknown},
      {"an empty glyph may widen the box",
       {{&digit, 10, 30, 10, 30}, {&empty, 18, 30, 18, 30}, {&digit, 17, 30, 17, 30}},
       Way::kUnknown},
      {"an empty glyph far off",
       {{&digit, 10, 30, 10, 30}, {&empty, 12, 30, 12, 30}, {&digit, 17, 30, 17, 30}},
       Way::kOneByOne},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(detail::GlyphMasks::WayOf(row.glyphs.data(), row.glyphs.size()), row.expected);
  }
}

// The cache keeps its most recent runs only, and a frame of prices drawn once
// each stores none of them.
TEST(GlyphRunsTest, TheCacheStaysBounded) {
  detail::RunCache small(4);
  {
    std::lock_guard lock(small.mutex());
    const FontSpec font("Tahoma", 12);
    const char* texts[] = {"Open", "High", "Low", "Close", "Volume", "Amount"};
    for (const char* text : texts) small.GetWithLayout(font, text);
    EXPECT_EQ(small.size(), 4u);
    EXPECT_FALSE(small.Holds(font, "Open"));
    EXPECT_FALSE(small.Holds(font, "High"));
    EXPECT_TRUE(small.Holds(font, "Low"));
    EXPECT_TRUE(small.Holds(font, "Amount"));
    small.GetWithLayout(font, "Low");  // used again: now the most recent
    small.GetWithLayout(font, "Open");
    EXPECT_TRUE(small.Holds(font, "Low"));
    EXPECT_FALSE(small.Holds(font, "Close"));
  }

  detail::RunCache& cache = detail::RunCache::Shared();
  size_t before = 0;
  {
    std::lock_guard lock(cache.mutex());
    before = cache.size();
  }
  Surface surface(kWidth, kHeight);
  Canvas canvas(surface);
  ITextMeasurer& measurer = TextMeasurer();
  const FontSpec font("微软雅黑", 12);
  for (int idx = 0; idx < 500; ++idx) {
    const std::string price = std::to_string(7000 + idx) + ".25";
    const float width = measurer.Advance(font, price);
    EXPECT_GT(width, 0);
    canvas.DrawText(price, 200 - width, 30, font, 0xFFFFFFFF);
  }
  std::lock_guard lock(cache.mutex());
  EXPECT_EQ(cache.size(), before);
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
