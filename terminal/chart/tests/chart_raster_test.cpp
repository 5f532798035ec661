// The chart's own raster: a stacked dot draws what its layers drawn one by
// one draw, and filled triangles cover what they should.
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
        if (!row.anti_alias) EXPECT_TRUE(red == 0 || red == 255) << x << "," << y;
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

}  // namespace
}  // namespace quorvel::chart
