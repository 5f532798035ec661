// The owner-drawn menu items: the icon cells and what the painter draws.

#include "mainframe/chrome/owner_drawn_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/theme_palette.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;

// Cells are one pixel apart. Layout 9 splits 22 into 10 + 1 + 10 and leaves the last pixel free,
// while layout 5 gives its right column the rest, 22 - 11 = 11. In layout 12 the last of three
// rows takes the remainder, 22 - 14 = 8. An unknown layout such as 99 gets the single full cell of
// layout 0.
TEST(LayoutIcons, CellsOfTheLayouts) {
  struct Row {
    int layout;
    std::vector<IconCell> cells;
  };
  // In a 22 x 22 box: a = b = 10.
  const Row rows[] = {
      {0, {{0, 0, 22, 22}}},
      {99, {{0, 0, 22, 22}}},
      {1, {{0, 0, 10, 22}, {11, 0, 10, 22}}},
      {9, {{0, 0, 10, 10}, {11, 0, 10, 10}, {0, 11, 10, 10}, {11, 11, 10, 10}}},
      {5, {{0, 0, 10, 22}, {11, 0, 11, 10}, {11, 11, 11, 11}}},
      {12, {{0, 0, 10, 22}, {11, 0, 11, 6}, {11, 7, 11, 6}, {11, 14, 11, 8}}},
      {17, {{0, 0, 6, 10}, {7, 0, 6, 10}, {14, 0, 8, 10}, {0, 11, 10, 10}, {11, 11, 11, 10}}},
      {18, {{0, 0, 10, 22}, {11, 0, 5, 10}, {17, 0, 5, 10}, {11, 11, 5, 11}, {17, 11, 5, 11}}},
      {24,
       {{0, 0, 10, 10}, {11, 0, 11, 10}, {0, 11, 4, 11}, {5, 11, 4, 11}, {10, 11, 4, 11}, {15, 11, 4, 11}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layout);
    EXPECT_EQ(LayoutIconCells(row.layout, 22, 22), row.cells);
  }
  // The rows above pin down a few layouts. This sweep holds each number from 0 to 24 to the common
  // rules: at least one cell, none past the right or bottom edge, and an inset except for 20 and
  // 21.
  for (int layout = 0; layout <= 24; ++layout) {
    SCOPED_TRACE(layout);
    const auto cells = LayoutIconCells(layout, 22, 22);
    EXPECT_FALSE(cells.empty());
    for (const IconCell& c : cells) {
      EXPECT_GE(c.x, 0);
      EXPECT_LE(c.x + c.w, 22);
      EXPECT_LE(c.y + c.h, 22);
      EXPECT_EQ(c.inset, layout != 20 && layout != 21);
    }
  }
}

TEST(LayoutIcons, ItemTable) {
  EXPECT_EQ(FindMenuItemSpec(100)->text, "1分钟");
  EXPECT_EQ(FindMenuItemSpec(2009)->text, "4 2×2");
  EXPECT_EQ(FindMenuItemSpec(2009)->width, 200);
  EXPECT_EQ(FindMenuItemSpec(5202)->width, 180);
  // Numbers that are not in the table give an empty optional, so a caller must test it before
  // reading the spec.
  EXPECT_FALSE(FindMenuItemSpec(3003).has_value());
  EXPECT_FALSE(FindMenuItemSpec(114).has_value());
  // Only the item number is filled in. Measure looks up the size by it and writes both dimensions
  // back.
  MEASUREITEMSTRUCT measure;
  measure.itemID = 3104;
  EXPECT_TRUE(OwnerDrawnMenuPainter().Measure(measure));
  EXPECT_EQ(measure.itemWidth, 120u);
  EXPECT_EQ(measure.itemHeight, 28u);
}

// The palette is shared by the whole program, so it is put back to theme 0 on both sides of a test
// that may switch it.
class MenuPaintTest : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette()); }
  void TearDown() override { quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette()); }
  // Draws the items one below the other; returns the surface.
  zov::canvas::Surface DrawItems(const std::vector<std::pair<UINT, UINT>>& items, int width = 200) {
    // The surface allows 28 pixels for each item, while the rows below advance by the height in
    // each item's spec. The two agree only for items that are 28 high, so other heights would need
    // a summed surface height.
    zov::canvas::Surface surface(width, 28 * static_cast<int>(items.size()));
    zov::canvas::Canvas canvas(surface);
    int top = 0;
    for (const auto& [id, state] : items) {
      DRAWITEMSTRUCT draw;
      draw.itemID = id;
      draw.itemState = state;
      // The painter finds its canvas through the device context field, so the canvas must outlive
      // the Draw calls.
      draw.hDC = &canvas;
      draw.rcItem = RECT{0, top, width, top + FindMenuItemSpec(id)->height};
      EXPECT_TRUE(OwnerDrawnMenuPainter().Draw(draw));
      top = draw.rcItem.bottom;
    }
    return surface;
  }
};

// A cell of 10 with one pixel of inset on each side leaves a frame of 8, covering offsets 1 to 8.
// For the cell at (11, 11) the frame runs from (16, 14) to (23, 21).
TEST_F(MenuPaintTest, LayoutNineDrawsFourFramesInsideTheirCells) {
  const auto& p = quorvel::app::CurrentThemePalette();
  const zov::canvas::Surface s = DrawItems({{2009, 0}});
  // Box at (4, 2); cells at 0 and 11; frames 8 x 8 from one pixel inside.
  for (int cx : {0, 11}) {
    for (int cy : {0, 11}) {
      SCOPED_TRACE(std::to_string(cx) + "," + std::to_string(cy));
      const int x = 4 + cx;
      const int y = 2 + cy;
      EXPECT_EQ(s.PixelAt(x, y), p.dialogBackground);          // the cell's own corner stays empty
      EXPECT_EQ(s.PixelAt(x + 1, y + 1), p.text);              // frame's top-left
      EXPECT_EQ(s.PixelAt(x + 8, y + 8), p.text);              // frame's bottom-right
      EXPECT_EQ(s.PixelAt(x + 9, y + 9), p.dialogBackground);  // 8 pixels wide, no more
      EXPECT_EQ(s.PixelAt(x + 4, y + 4), p.dialogBackground);  // hollow
    }
  }
}

TEST_F(MenuPaintTest, CheckedAndSelectedItems) {
  const auto& p = quorvel::app::CurrentThemePalette();
  // The rows start at y = 0, 28, 56 and 84. The probe at (5, 3) is the box corner (4, 2) plus the
  // inset, y = 30 lies in the second row, and y = 98 is the middle of the fourth.
  const zov::canvas::Surface s =
      DrawItems({{2001, ODS_CHECKED}, {200, ODS_CHECKED}, {105, ODS_CHECKED}, {5301, ODS_SELECTED}});
  EXPECT_EQ(s.PixelAt(5, 3), p.accent);               // checked layout icon in the accent
  EXPECT_EQ(s.PixelAt(150, 30), p.dialogBackground);  // adjust mode background
  EXPECT_EQ(s.PixelAt(150, 84 + 14), p.accent);       // selected row on a dark menu: accent background
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  std::filesystem::path dir =
      std::filesystem::path(bin != nullptr ? bin : ".") / "test-png" / "mainframe-chrome";
  std::filesystem::create_directories(dir);
  // `p` refers to the shared palette and changes with the theme, so the pixel checks above have to
  // come before this loop.
  for (int theme : {0, 2}) {
    quorvel::app::SelectThemePalette(theme, quorvel::app::CurrentThemePalette());
    std::vector<std::pair<UINT, UINT>> items;
    for (UINT id = 2000; id <= 2024; ++id) items.push_back({id, id == 2009 ? ODS_CHECKED : 0u});
    items.push_back({3004, 0});
    items.push_back({3009, ODS_SELECTED});
    items.push_back({200, ODS_CHECKED});
    items.push_back({3100, ODS_CHECKED | ODS_SELECTED});
    items.push_back({105, 0});
    ASSERT_TRUE(
        DrawItems(items).WritePng((dir / ("menu_items_" + std::to_string(theme) + ".png")).string()).ok());
  }
}

}  // namespace
}  // namespace quorvel::mainframe
