// The chart's own raster: a stacked dot draws what its layers drawn one by
// one draw, filled triangles cover what they should, and a line drawn under a
// clip or a translation draws the pixels it draws without them.
#include "../src/chart_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"

namespace quorvel::chart {
namespace {

using zov::canvas::Canvas;
using zov::canvas::PointF;
using zov::canvas::RectF;
using zov::canvas::Surface;

// A background with some structure, so that blends over it differ per pixel.
Surface Background(int w, int h) {
  Surface surface = Surface::Create(w, h).value();
  uint8_t* pixels = surface.data();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * surface.stride_bytes());
    for (int x = 0; x < w; ++x)
      row[x] = 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) % 251) * 0x010101u;
  }
  surface.MarkDirty();
  return surface;
}

bool SamePixels(const Surface& a, const Surface& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
    }
  }
  return true;
}

TEST(ChartRasterTest, StackedDotDrawsItsLayersOneAfterAnother) {
  // Centres inside the clip, across its edge and at changing sub-pixel phases
  // (the stamp is rebuilt), each drawn over earlier dots.
  const std::vector<PointF> centres = {{20, 20}, {21, 20},       {21.5f, 23.25f},
                                       {3, 18},  {38.75f, 2.5f}, {22, 19}};
  const RectF clip{2, 1, 39, 38};
  Surface expected = Background(40, 40), actual = Background(40, 40);
  const uint32_t glow = 0x30E04834, disc = 0xFFE04834, ring = 0x96FFFFFF;
  {
    Canvas canvas(expected);
    canvas.ClipRect(clip);
    ChartRaster raster(canvas);
    for (const auto& c : centres) {
      raster.FillDisc(c.x, c.y, 3.8f, glow);
      raster.FillDisc(c.x, c.y, 2, disc);
      raster.StrokeRing(c.x, c.y, 2, ring);
    }
  }
  {
    Canvas canvas(actual);
    canvas.ClipRect(clip);
    ChartRaster raster(canvas);
    const ChartRaster::DotLayer layers[3] = {{3.8f, false, glow}, {2, false, disc}, {2, true, ring}};
    for (const auto& c : centres) raster.StackedDot(c.x, c.y, layers);
  }
  EXPECT_TRUE(SamePixels(expected, actual));
}

TEST(ChartRasterTest, TrianglesCoverTheirArea) {
  struct Case {
    const char* name;
    PointF a, b, c;
    bool anti_alias;
  };
  const Case cases[] = {
      {"pattern mark, anti-aliased", {10, 16}, {18, 16}, {14, 9.5f}, true},
      {"clockwise, anti-aliased", {14, 9.5f}, {18, 16}, {10, 16}, true},
      {"thin sliver, anti-aliased", {2, 2}, {30, 3}, {2, 2.5f}, true},
      {"dot mark, hard-edged", {14, 3}, {9, 17}, {19, 17}, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Surface surface = Surface::Create(32, 24).value();
    {
      Canvas canvas(surface);
      canvas.Clear(0xFF000000);
      ChartRaster(canvas).FillTriangle(row.a, row.b, row.c, 0xFFFFFFFF, row.anti_alias);
    }
    // White over black: each pixel's red channel is its coverage.
    double covered = 0;
    for (int y = 0; y < surface.height(); ++y) {
      for (int x = 0; x < surface.width(); ++x) {
        const uint32_t red = (surface.PixelAt(x, y) >> 16) & 0xFF;
        if (!row.anti_alias) {
          EXPECT_TRUE(red == 0 || red == 255) << x << "," << y;
        }
        covered += red / 255.0;
      }
    }
    const double area =
        std::fabs((row.b.x - row.a.x) * (row.c.y - row.a.y) - (row.c.x - row.a.x) * (row.b.y - row.a.y)) / 2;
    // Each partly covered pixel rounds its alpha by at most half a level.
    EXPECT_NEAR(covered, area, row.anti_alias ? 0.2 : area * 0.12);
    const PointF centroid{(row.a.x + row.b.x + row.c.x) / 3, (row.a.y + row.b.y + row.c.y) / 3};
    if (area > 20) {
      EXPECT_EQ(surface.PixelAt(static_cast<int>(centroid.x), static_cast<int>(centroid.y)), 0xFFFFFFFFu);
    }
    EXPECT_EQ(surface.PixelAt(31, 23), 0xFF000000u);
  }
}

// A zigzag through the box whose segments run steep and shallow, some of
// them crossing the clip's edges and some wholly beside it.
std::vector<PointF> Zigzag(float dx, float dy) {
  const std::vector<PointF> base = {{-6, 20.25f}, {3.5f, 4},   {9, 30.75f},  {11.25f, 31}, {18, 2.5f},
                                    {19, 2.5f},   {26.5f, 36}, {30, 33.25f}, {33.75f, 50}, {38, 50},
                                    {46, 8.5f},   {46, 40},    {20.5f, 20},  {70, 21}};
  std::vector<PointF> points;
  for (const auto& p : base) points.push_back({p.x + dx, p.y + dy});
  return points;
}

TEST(ChartRasterTest, LinesDrawTheSamePixelsUnderAClipOrATranslation) {
  struct Case {
    const char* name;
    float width;
    std::vector<float> dash;
    uint32_t color;
  };
  const Case cases[] = {
      {"hairline", 1, {}, 0xFFE04834},
      {"one and a half, translucent", 1.5f, {}, 0x96FFFFFF},
      {"two", 2, {}, 0xFF47B3FF},
      {"three", 3, {}, 0xC0FFB84D},
      {"thin", 0.6f, {}, 0xFF20FF80},
      {"dashed hairline", 1, {2, 3}, 0xFFE04834},
      {"dashed two", 2, {6, 5}, 0xB0FFFFFF},
      {"dashed three, uneven", 3, {4, 2, 1, 2}, 0xFF47B3FF},
  };
  const RectF clips[] = {{12, 9, 31, 27}, {0, 0, 40, 40}, {5, 30, 40, 33}, {2.5f, 1.25f, 20.75f, 39}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Surface whole = Background(40, 40);
    {
      Canvas canvas(whole);
      ChartRaster(canvas).Polyline(Zigzag(0, 0), row.color, row.width, row.dash);
    }
    for (const auto& clip : clips) {
      SCOPED_TRACE(clip.left);
      Surface clipped = Background(40, 40);
      {
        Canvas canvas(clipped);
        canvas.ClipRect(clip);
        ChartRaster(canvas).Polyline(Zigzag(0, 0), row.color, row.width, row.dash);
      }
      const Surface untouched = Background(40, 40);
      // The canvas snaps the clip outwards to whole pixels.
      const int left = static_cast<int>(std::floor(clip.left)), top = static_cast<int>(std::floor(clip.top)),
                right = static_cast<int>(std::ceil(clip.right)),
                bottom = static_cast<int>(std::ceil(clip.bottom));
      int differ = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          const bool inside = x >= left && x < right && y >= top && y < bottom;
          const uint32_t want = inside ? whole.PixelAt(x, y) : untouched.PixelAt(x, y);
          if (clipped.PixelAt(x, y) != want && differ++ < 3) ADD_FAILURE() << x << "," << y;
        }
      }
      EXPECT_EQ(differ, 0);
    }
    // Whole-pixel translations in either direction, the points moved back.
    for (const PointF shift : {PointF{7, -3}, PointF{-11, 5}}) {
      Surface moved = Background(40, 40);
      {
        Canvas canvas(moved);
        canvas.Translate(shift.x, shift.y);
        ChartRaster(canvas).Polyline(Zigzag(-shift.x, -shift.y), row.color, row.width, row.dash);
      }
      EXPECT_TRUE(SamePixels(whole, moved)) << shift.x;
    }
  }
}

TEST(ChartRasterTest, LinesWhollyOutsideTheClipLeaveEveryPixel) {
  Surface surface = Background(40, 40);
  {
    Canvas canvas(surface);
    canvas.ClipRect(RectF{10, 10, 30, 30});
    ChartRaster raster(canvas);
    const std::vector<PointF> above = {{0, 2}, {15, 5}, {16, 3.5f}, {40, 6}};
    const std::vector<PointF> left = {{2, 0}, {5, 40}, {6, 12}};
    for (const float width : {1.0f, 2.0f, 3.0f, 5.0f}) {
      raster.Polyline(above, 0xFFFFFFFF, width);
      raster.Polyline(left, 0xFFFFFFFF, width, std::vector<float>{3, 2});
      raster.Polyline(std::vector<PointF>{{-1e9f, 20}, {1e9f, 21}, {20, 1e30f}}, 0xFFFFFFFF, width);
    }
  }
  EXPECT_TRUE(SamePixels(surface, Background(40, 40)));
}

}  // namespace
}  // namespace quorvel::chart
