/*
 * Draws text on a 200 by 60 surface in memory and reads the pixels back to judge the result. A
 * draw call returns an advance or a rectangle, InkOf scans the surface for the count and bounds of
 * the ink, and the test compares the two. Because the surface keeps what was drawn, tests that
 * loop over rows erase it before each draw. Two tests draw the same text by two routes and copy
 * the first image out before erasing it for the second. The thread test gives each worker its own
 * surface and shares only the measurer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "pango_text.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/pango_text_measurer.h"
#include "zov/canvas/text_measurer.h"

// Text checks count ink, never exact pixels, so they hold with any CJK font.
namespace zov::canvas {
namespace {

constexpr Color kBg = 0xFF000000;

// Googletest builds a new fixture object for each test, so no ink carries over from one test to
// the next.
class CanvasTextTest : public testing::Test {
 protected:
  CanvasTextTest() : surface_(200, 60), canvas_(surface_) { surface_.Erase(kBg); }

  // Bounds are inclusive pixel indices. Without ink they keep their start values, min 1048576 and
  // max -1, so a lone check such as min_x >= 9 would pass on a blank surface; count has to be
  // checked too.
  struct Ink {
    int count = 0;
    int min_x = 1 << 20, max_x = -1, min_y = 1 << 20, max_y = -1;
    double SumX = 0;
    // Mean column of the inked pixels: ink at x 10, 10 and 13 gives 33 / 3 = 11. Without ink it is
    // -1, left of the surface.
    double CenterX() const { return count ? SumX / count : -1; }
  };
  // A want of 0 means every pixel that differs from the background; other values must match
  // exactly, so an antialiased edge blended with the background does not count. x1 and y1 are
  // exclusive, and the defaults cover the whole surface.
  Ink InkOf(Color want = 0, int x0 = 0, int y0 = 0, int x1 = 200, int y1 = 60) const {
    Ink ink;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        Color c = surface_.PixelAt(x, y);
        bool hit = want ? c == want : c != kBg;
        if (!hit) continue;
        ++ink.count;
        ink.SumX += x;
        ink.min_x = std::min(ink.min_x, x);
        ink.max_x = std::max(ink.max_x, x);
        ink.min_y = std::min(ink.min_y, y);
        ink.max_y = std::max(ink.max_y, y);
      }
    }
    return ink;
  }

  // Members are built in declaration order, and canvas_ is constructed from surface_, so surface_
  // has to stay first.
  Surface surface_;
  Canvas canvas_;
};

TEST_F(CanvasTextTest, ChineseAndEnglishRunsProduceInkAboveTheBaseline) {
  struct Row {
    const char* name;
    const char* text;
  } rows[] = {{"chinese", "前复权 日K"}, {"english", "Close 3021.55"}, {"mixed", "不复权 MA5"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    surface_.Erase(kBg);
    FontSpec font("微软雅黑", 16);
    float advance = canvas_.DrawText(row.text, 10, 40, font, kWhite);
    Ink ink = InkOf();
    EXPECT_GT(ink.count, 40);
    // One pixel of slack on either side of the advance box, since antialiased edges can touch the
    // neighbouring column.
    EXPECT_GE(ink.min_x, 9);
    EXPECT_LE(ink.max_x, 10 + advance + 1);
    EXPECT_LT(ink.min_y, 40);
    // For the 16 px font at baseline 40 the highest ink must be at row 21 or below, which leaves a
    // few pixels over the nominal size.
    EXPECT_GT(ink.min_y, 40 - 20) << "no taller than the font";
    EXPECT_NEAR(advance, PangoTextMeasurer::Instance().Advance(font, row.text), 0.01f)
        << "canvas and measurer agree";
  }
}

TEST_F(CanvasTextTest, MeasuredInkMatchesDrawnInk) {
  FontSpec font("Tahoma", 20);
  // The measured box is relative to the drawing origin, so the checks add 30 and 40 to compare it
  // with surface pixels.
  RectF ink = canvas_.MeasureInk("Wide", font);
  canvas_.DrawText("Wide", 30, 40, font, kWhite);
  Ink drawn = InkOf();
  EXPECT_NEAR(drawn.min_x, 30 + ink.left, 1.5);
  // max_x is the last inked column while right is an edge, hence the + 1: ink ending in column 69
  // has its right edge at 70.
  EXPECT_NEAR(drawn.max_x + 1, 30 + ink.right, 1.5);
  EXPECT_NEAR(drawn.min_y, 40 + ink.top, 1.5);
}

TEST_F(CanvasTextTest, HaloIsDrawnUnderTheFill) {
  FontSpec font("微软雅黑", 24, true);
  canvas_.DrawHaloText("S价", 20, 40, font, kWhite, 0xFFFF0000, 3);
  // Exact colour matches separate the two layers; blended pixels between them count for neither.
  EXPECT_GT(InkOf(0xFFFF0000).count, 20) << "halo around the glyphs";
  EXPECT_GT(InkOf(kWhite).count, 20) << "fill on top";
}

// The box is the whole surface, so its centre is x = 100 and the centred row accepts 20 pixels
// either way. The ranges are wide because glyph shapes depend on the installed font.
TEST_F(CanvasTextTest, RectAlignmentPlacesTheText) {
  const RectF box{0, 0, 200, 60};
  FontSpec font("Segoe UI", 14);
  struct Row {
    const char* name;
    uint32_t flags;
    double center_lo, center_hi;  // expected range of the ink's mean x
    int top_lo, top_hi;           // expected range of the ink's top row
  } rows[] = {
      {"left top", kTextLeft | kTextTop, 0, 40, 0, 10},
      {"centre vcentre", kTextCenter | kTextVCenter | kTextSingleLine, 80, 120, 15, 30},
      {"right bottom", kTextRight | kTextBottom | kTextSingleLine, 160, 200, 35, 55},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    surface_.Erase(kBg);
    RectF used = canvas_.DrawTextInRect("ABCDEF", box, font, kWhite, row.flags);
    Ink ink = InkOf();
    // Stops here on a blank draw, before the start values of Ink reach the range checks.
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.CenterX(), row.center_lo);
    EXPECT_LE(ink.CenterX(), row.center_hi);
    EXPECT_GE(ink.min_y, row.top_lo);
    EXPECT_LE(ink.min_y, row.top_hi);
    EXPECT_LE(used.left, ink.min_x + 1);
    EXPECT_GE(used.right, ink.max_x);
  }
}

// A fitting line is drawn from the run cache; a line break in single-line mode
// sends the same text ("ABC DEF") through a block layout. Both give the same
// pixels and rectangle, on the first draws and on later ones from masks.
TEST_F(CanvasTextTest, FittingLineDrawsAsTheBlockLayoutDoes) {
  // The left edge lies on a half pixel, so both routes must also agree on text origins that are
  // off the pixel grid.
  const RectF box{3.5f, 2, 190, 58};
  FontSpec font("Segoe UI", 14);
  struct Row {
    const char* name;
    uint32_t flags;
  } rows[] = {
      {"left top", kTextLeft | kTextTop},
      {"centre vcentre", kTextCenter | kTextVCenter},
      {"right bottom", kTextRight | kTextBottom},
      {"centre, bounded by an ellipsis", kTextCenter | kTextVCenter | kTextEndEllipsis},
      {"right, bounded by word breaks", kTextRight | kTextWordBreak},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int draw = 0; draw < 4; ++draw) {
      surface_.Erase(kBg);
      const RectF line = canvas_.DrawTextInRect("ABC DEF", box, font, kWhite, row.flags | kTextSingleLine);
      // Row by row copy, so pixel (x, y) is at y * 200 + x: (5, 2) is entry 405. It must be taken
      // before the erase below.
      std::vector<Color> line_pixels;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) line_pixels.push_back(surface_.PixelAt(x, y));
      surface_.Erase(kBg);
      const RectF block = canvas_.DrawTextInRect("ABC\nDEF", box, font, kWhite, row.flags | kTextSingleLine);
      EXPECT_NEAR(line.left, block.left, 1e-3);
      EXPECT_NEAR(line.top, block.top, 1e-3);
      EXPECT_NEAR(line.right, block.right, 1e-3);
      EXPECT_NEAR(line.bottom, block.bottom, 1e-3);
      int differing = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) differing += surface_.PixelAt(x, y) != line_pixels[size_t(y * 200 + x)];
      EXPECT_EQ(differing, 0) << "draw " << draw;
    }
  }
}

// A line whose ink reaches out of its rectangle (a number wider than its
// cell) is clipped around the cached run; the block layout of the same text
// is the reference, on whole-pixel and fractional rectangles, first draws and
// later ones from masks.
TEST_F(CanvasTextTest, OverflowingLineClipsAsTheBlockLayoutDoes) {
  FontSpec font("微软雅黑", 12);
  struct Row {
    const char* name;
    RectF box;
    uint32_t flags;
  } rows[] = {
      {"right in a narrow cell", {60, 20, 98, 36}, kTextRight | kTextVCenter},
      {"centre in a narrow cell", {60, 20, 98, 36}, kTextCenter | kTextVCenter},
      {"left, cut on the right", {60, 20, 98, 36}, kTextLeft | kTextVCenter},
      {"fractional cell", {60.5f, 20.25f, 97.75f, 35.5f}, kTextRight | kTextVCenter},
      {"row lower than the ink", {60, 25, 140, 31}, kTextLeft | kTextVCenter},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int draw = 0; draw < 4; ++draw) {
      surface_.Erase(kBg);
      const RectF line =
          canvas_.DrawTextInRect("4938.25 价", row.box, font, kWhite, row.flags | kTextSingleLine);
      std::vector<Color> line_pixels;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) line_pixels.push_back(surface_.PixelAt(x, y));
      // Read while the single line is still on the surface. The count also rules out two blank
      // images passing as equal.
      const Ink ink = InkOf();
      EXPECT_GT(ink.count, 20);
      // Rounded outwards, because a partly covered edge column may hold ink: the fractional cell
      // from 60.5 to 97.75 allows columns 60 to 98.
      EXPECT_GE(ink.min_x, int(std::floor(row.box.left)));
      EXPECT_LE(ink.max_x, int(std::ceil(row.box.right)));
      surface_.Erase(kBg);
      const RectF block =
          canvas_.DrawTextInRect("4938.25\n价", row.box, font, kWhite, row.flags | kTextSingleLine);
      EXPECT_NEAR(line.left, block.left, 1e-3);
      EXPECT_NEAR(line.top, block.top, 1e-3);
      EXPECT_NEAR(line.right, block.right, 1e-3);
      EXPECT_NEAR(line.bottom, block.bottom, 1e-3);
      int differing = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) differing += surface_.PixelAt(x, y) != line_pixels[size_t(y * 200 + x)];
      EXPECT_EQ(differing, 0) << "draw " << draw;
    }
  }
}

// Works on its own copy, so a table row can hold an underlined font as a single expression.
FontSpec Underlined(FontSpec font) {
  font.underline = true;
  return font;
}

// The canvas measures from the run cache; the layout it measured with before
// (its own context on the same surface) gives the same figures, bit for bit.
TEST_F(CanvasTextTest, MeasuresAsItsOwnLayoutDid) {
  detail::PangoText own;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 60);
  cairo_t* cr = cairo_create(target);
  own.UpdateFrom(cr);
  struct Row {
    const char* name;
    FontSpec font;
    const char* text;
  } rows[] = {
      {"edit number", FontSpec("微软雅黑", 12), "1000"},
      {"price", FontSpec("微软雅黑", 12), "4938.25"},
      {"prefix", FontSpec("微软雅黑", 12), "49"},
      {"chinese", FontSpec("微软雅黑", 16), "前复权 日K"},
      {"latin bold", FontSpec("Segoe UI", 14, true), "Close 3021.55"},
      {"underlined", Underlined(FontSpec("Arial", 13)), "link text"},
      {"line feed", FontSpec("Arial", 13), "two\nlines"},
  };
  for (int pass = 0; pass < 2; ++pass) {  // shaped, then found in the cache
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // Exact equality on purpose: a tolerance would hide a difference between cached and direct
      // measuring.
      EXPECT_EQ(canvas_.MeasureAdvance(row.text, row.font), own.Advance(row.font, row.text));
      EXPECT_EQ(canvas_.MeasureInk(row.text, row.font), own.InkBounds(row.font, row.text));
    }
  }
  EXPECT_EQ(canvas_.MeasureAdvance("", FontSpec("Arial", 13)), 0);
  // The context holds its own reference to the surface, so each create needs its destroy for the
  // pixels to be freed.
  cairo_destroy(cr);
  cairo_surface_destroy(target);
}

TEST_F(CanvasTextTest, WrapEllipsisAndClipStayInTheRectangle) {
  FontSpec font("微软雅黑", 14);
  const char* text = "这是一段很长的说明文字 with English words that will not fit";
  const RectF box{10, 5, 110, 55};
  struct Row {
    const char* name;
    uint32_t flags;
    bool multi_line;
    bool fits_width;  // laid out within the width, not just clipped to it
  } rows[] = {
      {"end ellipsis", kTextSingleLine | kTextEndEllipsis | kTextVCenter, false, true},
      {"word break", kTextWordBreak, true, true},
      {"word break with ellipsis", kTextWordBreak | kTextEndEllipsis, true, true},
      {"clipped single line", kTextSingleLine, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    surface_.Erase(kBg);
    RectF used = canvas_.DrawTextInRect(text, box, font, kWhite, row.flags);
    Ink ink = InkOf();
    EXPECT_GT(ink.count, 50);
    EXPECT_GE(ink.min_x, 10);
    EXPECT_LT(ink.max_x, 110);
    EXPECT_GE(ink.min_y, 5);
    EXPECT_LT(ink.max_y, 55);
    // One line of the 14 px font stays under 30 pixels and two exceed it, so the height tells
    // whether the text wrapped.
    EXPECT_EQ(used.height() > 30, row.multi_line) << used.height();
    // The returned rectangle is that of the layout, not of the clip: the clipped single line
    // reports more than the box's 100 pixels though its ink stays inside.
    EXPECT_EQ(used.width() <= 100.5f, row.fits_width) << used.width();
    if (row.flags & kTextEndEllipsis) {
      EXPECT_LE(used.bottom, box.bottom + 0.5f) << "lines cut to the height";
    }
  }
}

TEST_F(CanvasTextTest, CalcRectMeasuresWithoutDrawing) {
  FontSpec font("微软雅黑", 14);
  RectF measured = canvas_.DrawTextInRect("两行\nTwo lines", {0, 0, 200, 60}, font, kWhite, kTextCalcRect);
  // Has to come before the second call, which does draw.
  EXPECT_EQ(InkOf().count, 0);
  // More than one and a half line heights shows that both lines were measured.
  EXPECT_GT(measured.height(), canvas_.Metrics(font).line_height * 1.5f);
  RectF drawn = canvas_.DrawTextInRect("两行\nTwo lines", {0, 0, 200, 60}, font, kWhite, kTextLeft);
  EXPECT_EQ(measured, drawn);
}

TEST_F(CanvasTextTest, NoClipLetsTextOverflow) {
  FontSpec font("Arial", 14);
  canvas_.DrawTextInRect("overflowing text", {10, 10, 30, 40}, font, kWhite, kTextSingleLine | kTextNoClip);
  // The box ends at x = 30, so ink beyond 40 cannot be an antialiased edge.
  EXPECT_GT(InkOf().max_x, 40);
}

TEST_F(CanvasTextTest, EmptyAndInvalidTextDoNotFail) {
  FontSpec font;
  EXPECT_EQ(canvas_.DrawText("", 0, 20, font, kWhite), 0);
  // The bytes FF and FE never occur in valid UTF-8; the call must still return a positive advance.
  EXPECT_GT(canvas_.DrawText("ok\xff\xfe", 0, 20, font, kWhite), 0);
  RectF used = canvas_.DrawTextInRect("", {0, 0, 50, 50}, font, kWhite, kTextCenter);
  EXPECT_TRUE(used.IsEmpty());
}

// Off-screen painting on worker threads and layout on another must not share
// unguarded font state.
TEST(CanvasThreadsTest, CanvasesOnSeveralThreadsAndSharedMeasurer) {
  std::atomic<int> inked_frames{0};
  std::atomic<int> bad_measures{0};
  std::vector<std::thread> threads;
  for (int thread_idx = 0; thread_idx < 4; ++thread_idx) {
    // thread_idx is captured by value because the loop goes on changing it while the worker runs.
    // The counters are captured by reference and outlive the workers, which are joined below.
    threads.emplace_back([&, thread_idx] {
      Surface surface(120, 30);
      for (int frame = 0; frame < 20; ++frame) {
        surface.Erase(kBg);
        Canvas canvas(surface);
        canvas.DrawText("线程 " + std::to_string(thread_idx) + " frame " + std::to_string(frame), 2, 20,
                        FontSpec(thread_idx % 2 ? "微软雅黑" : "Consolas", 13), kWhite);
        // Counts a frame when its corner pixel still has the background colour; the text starts at
        // x = 2 with its baseline at 20.
        if (surface.PixelAt(0, 0) == kBg) ++inked_frames;
        if (TextMeasurer().Advance(FontSpec("Tahoma", 12), "measure " + std::to_string(frame)) <= 0)
          ++bad_measures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 4 threads times 20 frames. Read after the joins, so the workers' updates are complete.
  EXPECT_EQ(inked_frames.load(), 80);
  EXPECT_EQ(bad_measures.load(), 0);
}

}  // namespace
}  // namespace zov::canvas
