#pragma once
// The main window's owner-drawn popup-menu items (chart period, adjust mode,
// chart layout, charts per page, replay speed, strategy row, stock pool):
// their sizes, texts and drawing, including the small layout icons.

#include <optional>
#include <string>
#include <vector>

#include "zov/uikit/popup_menu.h"

namespace quorvel::mainframe {

// One cell of a layout icon, from the icon box's top-left corner.
struct IconCell {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool inset = true;  // drawn 1 pixel inside the cell
  friend bool operator==(const IconCell&, const IconCell&) = default;
};

// Cells of split layout `layout` (0..24; others as 0) in a W x H box.
std::vector<IconCell> LayoutIconCells(int layout, int W, int H);
// A grid of `columns` x `rows` cells 1 pixel apart.
std::vector<IconCell> GridIconCells(int columns, int rows, int W, int H);

enum class MenuItemFamily { kPeriod, kAdjustMode, kChartLayout, kChartsPerPage, kReplaySpeed, kRowMenu };

struct MenuItemSpec {
  MenuItemFamily family;
  int width;
  int height;
  std::string text;
  bool draws_checked;  // the checked state shows (accent text, a check mark for some)
};
// The table entry of an item id; nothing for ids drawn elsewhere.
std::optional<MenuItemSpec> FindMenuItemSpec(zov::uikit::UINT item_id);

class OwnerDrawnMenuPainter {
 public:
  // WM_MEASUREITEM: true (result 1) when the item is one of ours.
  bool Measure(zov::uikit::MEASUREITEMSTRUCT& item) const;
  // WM_DRAWITEM: true (result 1) when drawn; focus-only actions are not ours.
  bool Draw(const zov::uikit::DRAWITEMSTRUCT& item) const;
};

}  // namespace quorvel::mainframe
