/*
 * Draws shapes, clips, gradients and images on small surfaces and checks the pixels that result.
 * The fixture tests share helpers that read or count pixels on a white 40x30 surface, and erase it
 * between drawings because ink adds up. The remaining tests draw the same content by two roads,
 * one through the canvas's shortcut and one through a general Cairo path, and compare the stored
 * pixels. Their tables of rows name each case in the failure trace.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shape_masks.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/font_spec.h"
#include "zov/canvas/path.h"
#include "zov/testing/log_capture.h"

namespace zov::canvas {
namespace {

// Both colours are opaque with channels of 0 or 255, so storing them premultiplied changes nothing
// and exact comparison works.
constexpr Color kBg = 0xFFFFFFFF;
constexpr Color kInk = 0xFF0000FF;

// GoogleTest builds a new fixture for each test, so clips and translations left on canvas_ do not
// reach the next one.
class CanvasShapesTest : public ::testing::Test {
 protected:
  CanvasShapesTest() : surface_(40, 30), canvas_(surface_) { surface_.Erase(kBg); }

  Color At(int x, int y) const { return surface_.PixelAt(x, y); }
  // Pixels that differ from the background inside [x0,x1)x[y0,y1).
  int Inked(int x0, int y0, int x1, int y1) const {
    // The upper bounds are excluded, so (0, 0, 40, 30) counts the whole surface. Blended pixels
    // count as inked too.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) != kBg;
    return n;
  }
  // True when some pixel is neither background nor fully the ink colour.
  bool HasBlend(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(x, y) != kBg && At(x, y) != kInk) return true;
    return false;
  }

  // Declared before canvas_, which is constructed from it and must be destroyed first.
  Surface surface_;
  Canvas canvas_;
};

TEST_F(CanvasShapesTest, FillRectWithoutAntiAliasCoversExactPixels) {
  canvas_.DrawRect({2, 3, 6, 5}, Paint::Fill(kInk, false));
  // Columns 2 to 5 by rows 3 to 4 make 4 x 2 = 8 pixels; column 6 and row 5 lie past the right and
  // bottom edges.
  EXPECT_EQ(Inked(0, 0, 40, 30), 8);
  EXPECT_EQ(At(2, 3), kInk);
  EXPECT_EQ(At(5, 4), kInk);
  EXPECT_EQ(At(6, 4), kBg);
  EXPECT_EQ(At(2, 5), kBg);
}

TEST_F(CanvasShapesTest, AntiAliasIsPerPaint) {
  canvas_.DrawRect({2.5f, 2.5f, 10.5f, 10.5f}, Paint::Fill(kInk, true));
  EXPECT_TRUE(HasBlend(0, 0, 20, 20)) << "fractional edges blend with AA on";
  // Erases through the surface and not the canvas, so no clip or translation limits it.
  surface_.Erase(kBg);
  canvas_.DrawRect({2.5f, 2.5f, 10.5f, 10.5f}, Paint::Fill(kInk, false));
  EXPECT_FALSE(HasBlend(0, 0, 20, 20)) << "AA off gives hard edges";
  // Edges at 2.5 and 10.5 run through pixel centres. As long as both round the same way, 8 columns
  // by 8 rows remain.
  EXPECT_EQ(Inked(0, 0, 20, 20), 64);
}

TEST_F(CanvasShapesTest, OnePixelStrokesWithoutAntiAliasHitOneColumn) {
  Paint line = Paint::Stroke(kInk, 1, false);
  canvas_.DrawLine(5, 2, 5, 12, line);
  // Rows 2 to 11 make 10 pixels, so the ends add no length. The line's own edges lie at 4.5 and
  // 5.5, yet only column 5 may be inked.
  EXPECT_EQ(Inked(0, 0, 40, 30), 10);
  EXPECT_EQ(At(5, 6), kInk);
  EXPECT_EQ(At(4, 6), kBg);
  EXPECT_EQ(At(6, 6), kBg);

  surface_.Erase(kBg);
  Paint outline = Paint::Stroke(kInk, 1, false).SetCap(StrokeCap::kSquare);
  canvas_.DrawRect({10, 10, 20, 16}, outline);  // outline on the rect's edges
  EXPECT_EQ(At(10, 10), kInk);
  // A stroke along coordinate 20 inks column 20, while a fill reaching to 20 stops at column 19.
  EXPECT_EQ(At(20, 16), kInk);
  EXPECT_EQ(At(15, 10), kInk);
  EXPECT_EQ(At(15, 13), kBg) << "stroke leaves the inside alone";
  EXPECT_FALSE(HasBlend(0, 0, 40, 30));
}

TEST_F(CanvasShapesTest, StrokeWidthWidensTheLine) {
  canvas_.DrawLine(0, 10, 40, 10, Paint::Stroke(kInk, 4, false));
  // The line spans y 8 to 12. One column is counted, halfway along, so the line's ends play no
  // part.
  EXPECT_EQ(Inked(20, 0, 21, 30), 4);
}

TEST_F(CanvasShapesTest, DashesAlternateOnAndOff) {
  Paint dashed = Paint::Stroke(kInk, 1, false).SetDash({2, 3});
  canvas_.DrawLine(0, 5, 20, 5, dashed);
  std::vector<bool> on;
  for (int x = 0; x < 20; ++x) on.push_back(At(x, 5) != kBg);
  std::vector<bool> want;
  // Two on and three off repeat every 5 pixels, so the ink falls on x 0, 1, 5, 6, 10, 11, 15 and
  // 16.
  for (int x = 0; x < 20; ++x) want.push_back(x % 5 < 2);
  EXPECT_EQ(on, want);

  surface_.Erase(kBg);
  // Cairo reports an all-zero dash array as an error, so this pins down that the canvas still
  // draws all 20 pixels.
  canvas_.DrawLine(0, 5, 20, 5, Paint::Stroke(kInk, 1, false).SetDash({0, 0}));
  EXPECT_EQ(Inked(0, 0, 40, 30), 20) << "a pattern of zeros draws solid";
}

TEST_F(CanvasShapesTest, ClipSaveRestoreAndTranslate) {
  canvas_.Save();
  // Translating before clipping puts the clip at x 10 to 15 and y 5 to 10 on the surface, which is
  // 25 pixels, while ClipBounds still answers in translated coordinates.
  canvas_.Translate(10, 5);
  canvas_.ClipRect({0, 0, 5, 5});
  EXPECT_EQ(canvas_.ClipBounds(), (RectF{0, 0, 5, 5}));
  // Far larger than the surface, so the clip alone decides what is inked.
  canvas_.DrawRect({-100, -100, 100, 100}, Paint::Fill(kInk, false));
  canvas_.Restore();
  EXPECT_EQ(Inked(0, 0, 40, 30), 25);
  EXPECT_EQ(At(10, 5), kInk);
  EXPECT_EQ(At(14, 9), kInk);
  EXPECT_EQ(At(15, 9), kBg);

  EXPECT_EQ(canvas_.Translation().x, 0) << "restore undid the translation";
  {
    zov::testing::LogCapture log;
    canvas_.Restore();  // unbalanced: ignored, said once
    canvas_.Restore();
    EXPECT_EQ(log.Count("Restore() without a matching Save()"), 1u) << log.text();
  }
  // The extra calls must not take the count below zero.
  EXPECT_EQ(canvas_.SaveCount(), 0);
  {
    CanvasSaver saver(canvas_);
    // Left open on purpose: when the saver's scope ends, it must undo this inner Save and its clip
    // as well as its own.
    canvas_.Save();
    canvas_.ClipRect({0, 0, 1, 1});
  }
  EXPECT_EQ(canvas_.SaveCount(), 0);
  EXPECT_EQ(canvas_.ClipBounds(), (RectF{0, 0, 40, 30}));
}

TEST_F(CanvasShapesTest, ClearReplacesPixelsInsideTheClipOnly) {
  canvas_.ClipRect({0, 0, 10, 30});
  canvas_.Clear(0x00000000);
  // Blending a transparent colour would have left the white in place; Clear has to replace it.
  EXPECT_EQ(At(5, 5), kTransparent);
  EXPECT_EQ(At(15, 5), kBg);
  canvas_.DrawColor(0x80000000);
  // The pixel was cleared to transparent, so the ink's own alpha shows. Over the opaque white it
  // would have stayed 0xFF.
  EXPECT_EQ(AlphaOf(At(5, 5)), 0x80);
}

TEST_F(CanvasShapesTest, RoundedCornersFollowTheirOwnRadius) {
  // Square top-left, round elsewhere.
  canvas_.DrawRoundRect({0, 0, 30, 30}, CornerRadii{0, 10, 10, 10}, Paint::Fill(kInk));
  // The first radius belongs to the top-left corner. At the top right the arc's centre is (20,
  // 10), and the centre of pixel (29, 0) lies about 13.4 away, beyond the radius of 10, so it
  // stays bare.
  EXPECT_EQ(At(0, 0), kInk) << "square corner";
  EXPECT_EQ(At(29, 0), kBg) << "round top-right";
  EXPECT_EQ(At(29, 29), kBg);
  EXPECT_EQ(At(0, 29), kBg);
  EXPECT_EQ(At(15, 15), kInk);
  EXPECT_EQ(At(29, 15), kInk) << "straight side";
}

// A rounded rectangle is composited from a kept coverage mask; each row draws
// it that way and through Cairo's own path fill or stroke (DrawPath) onto the
// same background and compares every pixel, twice, so the kept mask serves too.
TEST(RoundRectMasks, GiveTheSamePixelsAsCairosPath) {
  // The translation is added to rect before drawing, so the two together decide what fraction of a
  // pixel the shape starts at.
  struct Row {
    const char* name;
    RectF rect;
    CornerRadii radii;
    Paint paint;
    PointF translate;
    Color background;
  };
  Paint thick = Paint::Stroke(0xFF2060A0, 2.5f);
  thick.join = StrokeJoin::kRound;
  // The rows vary what a mask depends on: fraction of a pixel, size, radii, style, joins and hard
  // edges. For the fractional translation, left 1 + 2.25 and top 1 + 5.5 start the shape at 0.25
  // and 0.5 within a pixel. Ink and background colours are not in the mask's key, so the
  // see-through rows test the compositing instead.
  const Row rows[] = {
      {"button", {3, 4, 43, 20}, CornerRadii::Uniform(2), Paint::Fill(0xFF409EFF), {0, 0}, 0xFFF5F7FA},
      {"half-pixel edges",
       {3.5f, 4.5f, 37, 24.5f},
       CornerRadii::Uniform(4),
       Paint::Fill(0xFF409EFF),
       {0, 0},
       0xFFFFFFFF},
      {"translated by a fraction",
       {1, 1, 31, 17},
       CornerRadii::Uniform(3),
       Paint::Fill(0xFF303133),
       {2.25f, 5.5f},
       0xFFFFFFFF},
      {"see-through ink",
       {2, 2, 30, 20},
       CornerRadii::Uniform(6),
       Paint::Fill(0x80FF0000),
       {0, 0},
       0xFF00FF00},
      {"onto a see-through surface",
       {2, 2, 30, 20},
       CornerRadii::Uniform(5),
       Paint::Fill(0xC0102030),
       {0, 0},
       0x40FFFFFF},
      {"a circle", {10, 5, 30, 25}, CornerRadii::Uniform(10), Paint::Fill(0xFF000000), {0, 0}, 0xFFFFFFFF},
      {"corners of their own",
       {4, 4, 44, 26},
       CornerRadii{0, 8, 3, 12},
       Paint::Fill(0xFF7F7F00),
       {0, 0},
       0xFFFFFFFF},
      {"hard edges",
       {3, 3, 40, 20},
       CornerRadii::Uniform(5),
       Paint::Fill(0xFF0000FF, false),
       {0, 0},
       0xFFFFFFFF},
      {"hairline border",
       {3.5f, 3.5f, 40.5f, 20.5f},
       CornerRadii::Uniform(3),
       Paint::Stroke(0xFFDCDFE6, 1),
       {0, 0},
       0xFFFFFFFF},
      {"hard-edged border",
       {3, 3, 40, 20},
       CornerRadii::Uniform(3),
       Paint::Stroke(0xFF000000, 1, false),
       {1, 1},
       0xFFFFFFFF},
      {"thick round-joined border", {5, 5, 40, 24}, CornerRadii::Uniform(7), thick, {0.5f, 0}, 0xFFEEEEEE},
      {"cut by the surface's edge",
       {-6, -3, 20, 12},
       CornerRadii::Uniform(4),
       Paint::Fill(0xFF112233),
       {0, 0},
       0xFFFFFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken anew for each row, so the check after the passes concerns this row's mask alone. A new
    // row must differ from the others in shape, fraction or style, or it would reuse a kept mask
    // and leave the count unchanged.
    const size_t kept_before = detail::ShapeMasks::Shared().bytes();
    Surface masked(50, 32), pathed(50, 32);
    for (int pass = 0; pass < 2; ++pass) {
      masked.Erase(row.background);
      pathed.Erase(row.background);
      {
        // A new canvas for each drawing, so the translation does not build up over the passes.
        Canvas canvas(masked);
        canvas.Translate(row.translate.x, row.translate.y);
        canvas.DrawRoundRect(row.rect, row.radii, row.paint);
      }
      {
        Canvas canvas(pathed);
        canvas.Translate(row.translate.x, row.translate.y);
        Path path;
        path.AddRoundRect(row.rect, row.radii);
        canvas.DrawPath(path, row.paint);
      }
      // Every differing pixel is counted but only the first three are printed. The count goes up
      // only after the values are found to differ, because && stops early. Raw values are compared
      // so that undoing the premultiplication cannot hide a difference.
      int differ = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 50; ++x)
          if (masked.RawPixelAt(x, y) != pathed.RawPixelAt(x, y) && differ++ < 3)
            ADD_FAILURE() << "pass " << pass << " pixel " << x << "," << y << ": " << std::hex
                          << masked.RawPixelAt(x, y) << " against Cairo's " << pathed.RawPixelAt(x, y);
      EXPECT_EQ(differ, 0) << "pass " << pass;
    }
    EXPECT_NE(detail::ShapeMasks::Shared().bytes(), kept_before) << "drawn from a mask";
  }
}

// Inside a rounded clip on whole pixels the canvas still writes pixels
// directly where a draw keeps off the corners. Each row paints a rounded
// control (its background, a band across it, a label, a line) inside
// ClipRoundRect and inside the same clip given as a general path, which leaves
// every draw to Cairo, and compares every pixel; each frame is drawn three
// times, as labels take the direct road from their third draw.
TEST(RoundRectMasks, UnderARoundedClipGiveTheSamePixelsAsCairo) {
  struct Row {
    const char* name;
    RectF control;
    float radius;
    bool anti_alias;
    PointF translate;
  };
  // The pill is 18 high with a radius of 9, so its sides are curved over the whole height and
  // anything drawn from edge to edge meets the clip's curve. The other two have straight sides
  // between their corners.
  const Row rows[] = {
      {"a button", {4, 4, 44, 22}, 2, true, {0, 0}},
      {"a pill", {2, 3, 48, 21}, 9, true, {1, 2}},
      {"hard-edged corners", {4, 4, 44, 26}, 5, false, {0, 0}},
  };
  const FontSpec font("微软雅黑", 12);
  // Both roads run this same drawing code; only the way the clip is given differs, so any
  // difference in pixels comes from the clip.
  auto paint_control = [](Canvas& canvas, const Row& row, const FontSpec& font, bool general_clip) {
    canvas.Translate(row.translate.x, row.translate.y);
    canvas.Save();
    if (general_clip) {
      Path clip;
      clip.AddRoundRect(row.control, CornerRadii::Uniform(row.radius));
      canvas.ClipPath(clip, row.anti_alias);
    } else {
      canvas.ClipRoundRect(row.control, CornerRadii::Uniform(row.radius), row.anti_alias);
    }
    // Has the same outline as the clip, so the edge pixels at the corners are covered partly by
    // the shape and partly by the clip.
    canvas.DrawRoundRect(row.control, row.radius, Paint::Fill(0xFF409EFF));
    // Runs the full width in see-through ink. In the button, whose corners end at y 6 and resume
    // at y 20, it keeps off them; in the pill it crosses the curve.
    canvas.DrawRect({row.control.left, 10, row.control.right, 13}, Paint::Fill(0x80FFFFFF, false));
    // Starts 12 pixels in, more than the largest radius of 9, so it stays clear of the corners in
    // each row.
    canvas.DrawRect({row.control.left + 12, 14, row.control.left + 20, 16}, Paint::Fill(0xFF00AA00, false));
    canvas.DrawLine(row.control.left, 17, row.control.right, 17, Paint::Stroke(0xFF000000, 1, false));
    // Starts 6 pixels in, which is less than the pill's radius, so the label begins within its
    // corner columns.
    canvas.DrawText("买入 12.5", row.control.left + 6, 8, font, 0xFFFFFFFF);
    canvas.Restore();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface direct(52, 32), pathed(52, 32);
    for (int pass = 0; pass < 3; ++pass) {
      direct.Erase(0xFFF5F7FA);
      pathed.Erase(0xFFF5F7FA);
      {
        Canvas canvas(direct);
        paint_control(canvas, row, font, false);
      }
      {
        Canvas canvas(pathed);
        paint_control(canvas, row, font, true);
      }
      // Passes are numbered from 0, so a failure named pass 2 belongs to the third draw.
      int differ = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 52; ++x)
          if (direct.RawPixelAt(x, y) != pathed.RawPixelAt(x, y) && differ++ < 3)
            ADD_FAILURE() << "pass " << pass << " pixel " << x << "," << y << ": " << std::hex
                          << direct.RawPixelAt(x, y) << " against Cairo's " << pathed.RawPixelAt(x, y);
      EXPECT_EQ(differ, 0) << "pass " << pass;
    }
  }
}

TEST_F(CanvasShapesTest, RoundRectClipCutsCorners) {
  canvas_.ClipRoundRect({0, 0, 20, 20}, CornerRadii::Uniform(8));
  canvas_.Clear(kInk);
  // The corner arc is centred on (8, 8), and the centre of pixel (0, 0) lies about 10.6 from it,
  // outside the radius of 8. Column 25 is past the clip's right edge.
  EXPECT_EQ(At(0, 0), kBg);
  EXPECT_EQ(At(10, 10), kInk);
  EXPECT_EQ(At(25, 10), kBg);
}

TEST_F(CanvasShapesTest, CirclesEllipsesPolygonsAndPaths) {
  // The lambdas capture nothing, so they convert to plain function pointers. The inside points lie
  // well within the shapes, where edge blending cannot alter the colour. The circle's outside
  // point, (11, 6), is within its bounding box but about 12 from the centre, so a filled box would
  // fail.
  struct Row {
    const char* name;
    void (*draw)(Canvas&);
    int inside_x, inside_y, outside_x, outside_y;
  } rows[] = {
      {"circle", [](Canvas& c) { c.DrawCircle(20, 15, 10, Paint::Fill(kInk)); }, 20, 15, 11, 6},
      {"ellipse",
       [](Canvas& c) {
         c.DrawEllipse({0, 10, 40, 20}, Paint::Fill(kInk));
       },
       35, 15, 20, 8},
      {"polygon",
       [](Canvas& c) {
         PointF tri[] = {{0, 0}, {30, 0}, {0, 30}};
         c.DrawPolygon(tri, Paint::Fill(kInk));
       },
       5, 5, 25, 25},
      {"cubic path",
       [](Canvas& c) {
         Path p;
         // Halfway along, the curve reaches x = 0.75 * 40 = 30, its furthest point, so (35, 2)
         // stays bare although the control points extend to x 40.
         p.MoveTo(0, 0).CubicTo(40, 0, 40, 30, 0, 30).Close();
         c.DrawPath(p, Paint::Fill(kInk));
       },
       15, 15, 35, 2},
      {"filled polyline closes implicitly",
       [](Canvas& c) {
         PointF pts[] = {{0, 0}, {20, 0}, {20, 20}};
         // The points leave the edge from (20, 20) back to (0, 0) undrawn. (15, 5) is above that
         // diagonal and filled, (5, 15) is below it.
         c.DrawPolyline(pts, Paint::Fill(kInk));
       },
       15, 5, 5, 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    surface_.Erase(kBg);
    row.draw(canvas_);
    EXPECT_EQ(At(row.inside_x, row.inside_y), kInk);
    EXPECT_EQ(At(row.outside_x, row.outside_y), kBg);
  }
}

TEST_F(CanvasShapesTest, ClipToPath) {
  Path p;
  p.AddCircle(20, 15, 5);
  canvas_.ClipPath(p);
  canvas_.DrawRect({0, 0, 40, 30}, Paint::Fill(kInk));
  EXPECT_EQ(At(20, 15), kInk);
  EXPECT_EQ(At(20, 5), kBg);
  // Partly covered edge pixels count as inked, so the limit is the circle's 10x10 bounding box and
  // not its area of about 79.
  EXPECT_LT(Inked(0, 0, 40, 30), 100);
}

TEST_F(CanvasShapesTest, FillAndStrokeUsesOneColour) {
  Paint both = Paint::Fill(kInk, false);
  both.style = PaintStyle::kFillAndStroke;
  both.stroke_width = 2;
  canvas_.DrawRect({10, 10, 20, 20}, both);
  EXPECT_EQ(At(15, 15), kInk);
  // A stroke of width 2 centred on the edge at x 10 covers 9 to 11, so column 9 gets ink that the
  // fill alone would not give.
  EXPECT_EQ(At(9, 15), kInk) << "stroke reaches outside the fill";
}

TEST_F(CanvasShapesTest, RectEdgesMayComeInAnyOrder) {
  // The rectangle {2, 3, 6, 5} with both pairs of edges swapped; it must ink the same 8 pixels.
  canvas_.DrawRect({6, 5, 2, 3}, Paint::Fill(kInk, false));
  EXPECT_EQ(Inked(0, 0, 40, 30), 8);
}

TEST_F(CanvasShapesTest, GradientRunsFromFirstToSecondColour) {
  canvas_.DrawGradientRect({0, 0, 40, 30}, 0xFF000000, 0xFFFFFFFF, true);
  EXPECT_LT(RedOf(At(20, 0)), 20);
  EXPECT_GT(RedOf(At(20, 29)), 235);
  // Taken at the row's centre, 15.5 / 30 of the way down, red comes to about 132, within the
  // tolerance of 12.
  EXPECT_NEAR(RedOf(At(20, 15)), 128, 12);
  EXPECT_EQ(At(0, 15), At(39, 15)) << "vertical: rows are uniform";
  surface_.Erase(kBg);
  // Passing false runs the gradient from left to right. Columns 2 and 37 sit 2.5 pixels from their
  // ends, where the nearer colour is still about 239.
  canvas_.DrawGradientRect({0, 0, 40, 30}, 0xFFFF0000, 0xFF0000FF, false, CornerRadii::Uniform(6));
  EXPECT_GT(RedOf(At(2, 15)), 200);
  EXPECT_GT(BlueOf(At(37, 15)), 200);
  EXPECT_EQ(At(0, 0), kBg) << "rounded corner";
}

TEST_F(CanvasShapesTest, DrawImageScalesIntoDestAndAppliesAlpha) {
  Surface image(2, 2);
  image.Erase(0xFFFF0000);
  canvas_.DrawImage(image, {10, 10, 20, 20});
  // With a one-colour image, scaling cannot change the colour inside. The outermost pixels would
  // come out paler if the scaling mixed in the emptiness beyond the image's edge.
  EXPECT_EQ(At(10, 10), 0xFFFF0000u);
  EXPECT_EQ(At(19, 19), 0xFFFF0000u);
  EXPECT_EQ(At(20, 20), kBg);
  EXPECT_EQ(At(9, 10), kBg);

  canvas_.DrawImage(image, {0, 0, 1, 1}, {30, 0, 31, 1}, 128);
  Color half = At(30, 0);
  EXPECT_EQ(AlphaOf(half), 255);
  EXPECT_NEAR(RedOf(half), 255, 1);
  // Alpha 128 leaves 127/255 of the white, so green and blue fall to about 127 while red stays at
  // 255 from both colours.
  EXPECT_NEAR(GreenOf(half), 127, 2) << "half red over white";
}

// Hard-edged rectangles and axis-aligned strokes take a direct pixel path
// while the clip is a pixel box; a path clip sends the same calls through
// Cairo. Both must give the same pixels.
TEST(CanvasBoxPathTest, DirectBoxesMatchCairo) {
  struct Row {
    const char* name;
    void (*draw)(Canvas&);
  } rows[] = {
      {"stroke rect on whole coords",
       [](Canvas& c) {
         // Edges on whole coordinates put the stroke's sides on pixel centres, 2.5 to 3.5 around x
         // 3, so the result rests on how ties are rounded.
         c.DrawRect({3, 4, 20, 15}, Paint::Stroke(0xFF00FF00, 1, false));
       }},
      {"stroke rect on half coords",
       [](Canvas& c) {
         // Here the stroke's sides fall exactly on pixel borders, 3 to 4 around x 3.5, and no
         // rounding is involved.
         c.DrawRect({3.5f, 4.5f, 20.5f, 15.5f}, Paint::Stroke(0xFF00FF00, 1, false));
       }},
      {"thick stroke rect",
       [](Canvas& c) {
         c.DrawRect({5, 5, 25, 20}, Paint::Stroke(0xFF00FF00, 3, false));
       }},
      {"stroke wider than rect",
       [](Canvas& c) {
         // Half the stroke, 2 pixels, reaches inwards from each side of a rectangle 2 wide, so no
         // hole is left and the result is a solid box from 3 to 9.
         c.DrawRect({5, 5, 7, 7}, Paint::Stroke(0xFF00FF00, 4, false));
       }},
      {"translucent stroke rect",
       [](Canvas& c) {
         // See-through ink exposes overlaps: a corner painted once for each of its two sides would
         // come out stronger than the rest.
         c.DrawRect({2, 2, 30, 20}, Paint::Stroke(0x8000FF00, 2, false));
       }},
      {"fractional fill rect",
       [](Canvas& c) {
         // The bottom edge, 9.49, stops just short of row 9's centre at 9.5, while the right edge,
         // 17.5, lies exactly on the centre of column 17.
         c.DrawRect({2.3f, 3.7f, 17.5f, 9.49f}, Paint::Fill(0xFF0000FF, false));
       }},
      {"translucent fill",
       [](Canvas& c) {
         // Anti-aliasing is on, but with edges on whole pixels no pixel is partly covered.
         c.DrawRect({0, 0, 30, 20}, Paint::Fill(0x40FF8000, true));
       }},
      {"vertical butt line",
       [](Canvas& c) { c.DrawLine(10, 2, 10, 22, Paint::Stroke(0xFFFF0000, 1, false)); }},
      {"horizontal square line",
       [](Canvas& c) {
         // The square caps add half the width at each end, so the line runs from x 1.5 to 30.5.
         c.DrawLine(2, 7, 30, 7, Paint::Stroke(0xFFFF0000, 1, false).SetCap(StrokeCap::kSquare));
       }},
      {"reversed thick line",
       [](Canvas& c) { c.DrawLine(30, 12.5f, 4, 12.5f, Paint::Stroke(0xFFFF0000, 2, false)); }},
      {"translated",
       [](Canvas& c) {
         c.Translate(3.5f, 2);
         c.DrawRect({3, 4, 20, 15}, Paint::Stroke(0xFF00FF00, 1, false));
         // The translation puts this fill at x 9.5 to 12.5 with anti-aliasing on, so its outer
         // columns are half covered.
         c.DrawRect({6, 6, 9, 9}, Paint::Fill(0xFF0000FF, true));
       }},
      {"dashed grid line",
       [](Canvas& c) {
         Paint grid = Paint::Stroke(0xFF4C4C4C, 1, false);
         grid.SetDash({1, 3});
         // One on and three off over 36 pixels gives 9 dots, at x 2, 6 and so on up to 34.
         c.DrawLine(2, 7, 38, 7, grid);
       }},
      {"dashed vertical line drawn upwards with a phase",
       [](Canvas& c) {
         Paint p = Paint::Stroke(0xC0FF0000, 1, false);
         p.SetDash({4, 2});
         // The pattern repeats every 6, so a phase of 5 starts in the last pixel of the gap. Going
         // up from y 28, row 27 stays bare and rows 26 to 23 are inked.
         p.dash_phase = 5;
         c.DrawLine(10, 28, 10, 1, p);
       }},
      {"thick dashes on half coords",
       [](Canvas& c) {
         Paint p = Paint::Stroke(0xFF00FF00, 2, false);
         // Four lengths add up to a period of 12, so the line holds three whole periods, each
         // starting on a half pixel.
         p.SetDash({5, 3, 1, 3});
         c.DrawLine(1.5f, 12.5f, 37.5f, 12.5f, p);
       }},
      {"square-capped dashes",
       [](Canvas& c) {
         Paint p = Paint::Stroke(0x8000FFFF, 1, false).SetCap(StrokeCap::kSquare);
         // Each dash gets caps of its own: the first, from x 3 to 6, grows to 2.5 to 6.5, which
         // narrows the gap after it from 4 to 3.
         p.SetDash({3, 4});
         c.DrawLine(3, 20, 36, 20, p);
       }},
      {"clipped to a box",
       [](Canvas& c) {
         // A rectangular clip on whole pixels is still a pixel box, so this row tests cutting the
         // fill and the line to it.
         c.ClipRect({5, 5, 15, 15});
         c.DrawRect({0, 0, 40, 30}, Paint::Fill(0xFF0000FF, false));
         c.DrawLine(10, 0, 10, 30, Paint::Stroke(0xFFFF0000, 1, false));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface direct(40, 30);
    Surface cairo(40, 30);
    direct.Erase(0xFF202020);
    cairo.Erase(0xFF202020);
    {
      Canvas c(direct);
      row.draw(c);
    }
    {
      Canvas c(cairo);
      Path everything;
      // Reaches far beyond the 40x30 surface, so the clip changes the road taken and cuts nothing
      // away.
      everything.AddRect({-100, -100, 100, 100});
      c.ClipPath(everything, false);
      row.draw(c);
    }
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        uint32_t a = direct.RawPixelAt(x, y);
        inked += a != 0xFF202020u;
        uint32_t b = cairo.RawPixelAt(x, y);
        // Channels are compared one by one with a tolerance of 1 for rounding in blends: 0x7F
        // against 0x80 passes, 0x7F against 0x81 does not. The break counts a pixel once, however
        // many of its channels differ.
        for (int shift = 0; shift < 32; shift += 8) {
          int da = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
          if (da > 1 || da < -1) {
            if (++differing <= 3)
              ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " direct " << a << " cairo " << b;
            break;
          }
        }
      }
    }
    EXPECT_EQ(differing, 0);
    // Guards against a row that draws nothing on either surface and so would match trivially.
    EXPECT_GT(inked, 0);
  }
}

}  // namespace
}  // namespace zov::canvas
