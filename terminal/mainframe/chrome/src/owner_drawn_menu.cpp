/*
 * Describes, measures and paints the owner-drawn rows of the popup menus. A command id is looked
 * up in FindMenuItemSpec, whose record holds family, size, text and whether a check mark counts;
 * Measure hands the size to the menu and Draw paints from the same record in the current theme's
 * colours. Rows that choose a chart arrangement also get a small icon, built as a list of cells in
 * icon coordinates and then stroked as frames. The ids tie the parts together, since they index
 * the text tables and pick the layout or grid.
 */
#include "mainframe/chrome/owner_drawn_menu.h"

#include <array>

#include "app/theme_palette.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/text_flags.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// Splits the icon into n full-height cells with one-pixel gaps. The division drops its remainder,
// so the right edge can stay blank: for n = 4 and W = 22, w is (22 - 3) / 4 = 4, the cells start
// at 0, 5, 10 and 15, and the last one ends at 19. n must not be zero.
std::vector<IconCell> Columns(int n, int W, int H, int x0 = 0, int y0 = 0) {
  std::vector<IconCell> cells;
  const int w = (W - (n - 1)) / n;
  for (int i = 0; i < n; ++i) cells.push_back({x0 + i * (w + 1), y0, w, H});
  return cells;
}

// The same split down the height: three rows in 22 pixels are (22 - 2) / 3 = 6 high and start at
// 0, 7 and 14, which leaves the last two pixels blank.
std::vector<IconCell> Rows(int n, int W, int H) {
  std::vector<IconCell> cells;
  const int h = (H - (n - 1)) / n;
  for (int i = 0; i < n; ++i) cells.push_back({0, i * (h + 1), W, h});
  return cells;
}

void Append(std::vector<IconCell>& to, const std::vector<IconCell>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The three right cells of layout 12, the three lower of 13, the four right of 18.
std::vector<IconCell> RightThree(int W, int H) {
  const int a = (W - 1) / 2;
  // The last cell takes the remainder, so the stack ends level with a full-height cell beside it.
  // H = 22 gives e = 6: the cells start at 0, 7 and 14 and are 6, 6 and 8 high.
  const int e = (H - 2) / 3;
  return {
      {a + 1, 0, W - a - 1, e}, {a + 1, e + 1, W - a - 1, e}, {a + 1, 2 * e + 2, W - a - 1, H - 2 * e - 2}};
}
std::vector<IconCell> LowerThree(int W, int H) {
  const int b = (H - 1) / 2;
  // Again the last cell takes what the division leaves: W = 22 gives widths 6, 6 and 8. The row
  // starts at b + 1, one gap below an upper part that is b high, so callers must use the same b
  // for that part.
  const int t = (W - 2) / 3;
  return {
      {0, b + 1, t, H - b - 1}, {t + 1, b + 1, t, H - b - 1}, {2 * t + 2, b + 1, W - 2 * t - 2, H - b - 1}};
}
std::vector<IconCell> RightFour(int W, int H) {
  const int a = (W - 1) / 2;
  // The width right of a is halved once both gaps are taken off: W = 22 has a = 10 and p = (22 - 2
  // - 10) / 2 = 5, so the two columns start at 11 and 17.
  const int p = (W - 2 - a) / 2;
  const int q = (H - 1) / 2;
  return {
      {a + 1, 0, p, q}, {a + 2 + p, 0, p, q}, {a + 1, q + 1, p, H - q - 1}, {a + 2 + p, q + 1, p, H - q - 1}};
}

// Indexed by id - 100. The order is that of the command ids and not of the period lengths, so
// sorting the table would put wrong texts on the rows.
constexpr std::array<const char*, 14> kPeriodTexts = {"1分钟",   "5分钟", "15分钟", "30分钟", "60分钟",
                                                      "120分钟", "日K",   "周K",    "月K",    "分时",
                                                      "3分钟",   "5秒",   "15秒",   "30秒"};
// Indexed by id - 2000, the same number that LayoutIconCells switches on; moving an entry here
// without its case there would pair a text with another layout's icon. A text such as "6 3×2"
// (index 19) names rows first and is drawn as two columns by three rows.
constexpr std::array<const char*, 25> kLayoutTexts = {
    "1 单图",   "2 左右", "2 上下", "3 三行",   "3 三列",   "3 左1右2", "3 上1下2", "3 左2右1", "3 上2下1",
    "4 2×2",    "4 四列", "4 四行", "4 左1右3", "4 上1下3", "4 左3右1", "5 上2下3", "5 左2右3", "5 上3下2",
    "5 左1右4", "6 3×2",  "6 六列", "6 六行",   "6 2×3",    "6 左2右4", "6 上2下4"};
// Indexed by id - 3100.
constexpr std::array<const char*, 6> kSpeedTexts = {"0 不限速", "100", "200", "500", "1000", "2000"};

struct GridShape {
  int columns;
  int rows;
};
// Columns times rows equals id - 3000, so 3006 gives 3 by 2. The ids handled here must cover those
// that FindMenuItemSpec puts in kChartsPerPage, because Draw dereferences the result directly.
std::optional<GridShape> ChartsPerPageGrid(UINT id) {
  switch (id) {
    case 3002:
      return GridShape{2, 1};
    case 3004:
      return GridShape{2, 2};
    case 3006:
      return GridShape{3, 2};
    case 3009:
      return GridShape{3, 3};
    default:
      return std::nullopt;
  }
}

// Strokes the cells as separate frames, shifted from icon coordinates to the canvas by left and
// top. An inset cell is drawn one pixel smaller on each side: x = 11, w = 11 at left = 4 is
// stroked from 16.5 to 24.5 and so covers pixels 16 to 24.
void FrameCells(zov::canvas::Canvas& canvas, const std::vector<IconCell>& cells, int left, int top,
                zov::canvas::Color colour) {
  for (const IconCell& c : cells) {
    const int d = c.inset ? 1 : 0;
    // A cell that its inset would use up is skipped, or the frame's edges would meet or cross.
    // With inset set, a cell 2 pixels wide is dropped and one 3 pixels wide still shows.
    if (c.w <= 2 * d || c.h <= 2 * d) continue;
    // A 1-pixel frame on whole pixels: stroke along pixel centres.
    const auto frame = zov::canvas::RectF{left + c.x + d + 0.5f, top + c.y + d + 0.5f,
                                          left + c.x + c.w - d - 0.5f, top + c.y + c.h - d - 0.5f};
    canvas.DrawRect(frame, zov::canvas::Paint::Stroke(colour, 1.0f, false));
  }
}

}  // namespace

// Cells come out row by row, equal in size. As in Columns and Rows, the remainder stays blank at
// the right and bottom: 3 by 2 in 22 by 22 pixels gives cells of 6 by 10. Both counts must be
// above zero.
std::vector<IconCell> GridIconCells(int columns, int rows, int W, int H) {
  std::vector<IconCell> cells;
  const int w = (W - (columns - 1)) / columns;
  const int h = (H - (rows - 1)) / rows;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) cells.push_back({i * (w + 1), j * (h + 1), w, h});
  }
  return cells;
}

std::vector<IconCell> LayoutIconCells(int layout, int W, int H) {
  // Size of the left or upper part in the two-part layouts. One pixel goes to the gap and the
  // other part takes the rest, so 22 is split as 10 + 1 + 11.
  const int a = (W - 1) / 2;
  const int b = (H - 1) / 2;
  std::vector<IconCell> cells;
  switch (layout) {
    case 1:
      return Columns(2, W, H);
    case 2:
      return Rows(2, W, H);
    case 3:
      return Rows(3, W, H);
    case 4:
      return Columns(3, W, H);
    case 5: {
      const int r = (H - 1) / 2;
      return {{0, 0, a, H}, {a + 1, 0, W - a - 1, r}, {a + 1, r + 1, W - a - 1, H - r - 1}};
    }
    case 6: {
      const int c = (W - 1) / 2;
      return {{0, 0, W, b}, {0, b + 1, c, H - b - 1}, {c + 1, b + 1, W - c - 1, H - b - 1}};
    }
    case 7:
      return {{0, 0, a, b}, {0, b + 1, a, H - b - 1}, {a + 1, 0, W - a - 1, H}};
    case 8:
      return {{0, 0, a, b}, {a + 1, 0, W - a - 1, b}, {0, b + 1, W, H - b - 1}};
    case 9:
      return GridIconCells(2, 2, W, H);
    case 10:
      return Columns(4, W, H);
    case 11:
      return Rows(4, W, H);
    case 12:
      cells = {{0, 0, a, H}};
      Append(cells, RightThree(W, H));
      return cells;
    case 13:
      cells = {{0, 0, W, b}};
      Append(cells, LowerThree(W, H));
      return cells;
    case 14: {
      const int e = (H - 2) / 3;
      return {{0, 0, a, e}, {0, e + 1, a, e}, {0, 2 * e + 2, a, H - 2 * e - 2}, {a + 1, 0, W - a - 1, H}};
    }
    case 15:
      cells = {{0, 0, a, b}, {a + 1, 0, W - a - 1, b}};
      Append(cells, LowerThree(W, H));
      return cells;
    case 16:
      cells = {{0, 0, a, b}, {0, b + 1, a, H - b - 1}};
      Append(cells, RightThree(W, H));
      return cells;
    case 17: {
      const int t = (W - 2) / 3;
      const int c = (W - 1) / 2;
      return {{0, 0, t, b},
              {t + 1, 0, t, b},
              {2 * t + 2, 0, W - 2 * t - 2, b},
              {0, b + 1, c, b},
              {c + 1, b + 1, W - c - 1, b}};
    }
    case 18:
      cells = {{0, 0, a, H}};
      Append(cells, RightFour(W, H));
      return cells;
    case 19:
      return GridIconCells(2, 3, W, H);
    case 20:
    case 21:
      cells = layout == 20 ? Columns(6, W, H) : Rows(6, W, H);
      // Six cells across 22 pixels are (22 - 5) / 6 = 2 wide, and FrameCells would skip them all
      // if they were inset. Without the inset they are stroked at full size.
      for (IconCell& c : cells) c.inset = false;
      return cells;
    case 22:
      return GridIconCells(3, 2, W, H);
    case 23:
      cells = {{0, 0, a, b}, {0, b + 1, a, H - b - 1}};
      Append(cells, RightFour(W, H));
      return cells;
    case 24: {
      const int r = (W - 3) / 4;
      cells = {{0, 0, a, b}, {a + 1, 0, W - a - 1, b}};
      for (int i = 0; i < 4; ++i) cells.push_back({i * (r + 1), b + 1, r, H - b - 1});
      return cells;
    }
    // Layout 0 and any unknown number show one cell that fills the icon.
    default:
      return {{0, 0, W, H}};
  }
}

// Single source for the row's size, text and check behaviour, used by both Measure and Draw, so
// the two can't disagree about which ids are handled. An unknown id gives nullopt, and both
// callers then return false.
std::optional<MenuItemSpec> FindMenuItemSpec(UINT id) {
  // The range must match the table's length, because the subtraction below is the array index: 113
  // reads the last of the 14 texts. The same holds for the layout and replay speed ranges.
  if (id >= 100 && id <= 113)
    return MenuItemSpec{MenuItemFamily::kPeriod, 120, 26, kPeriodTexts[id - 100], false};
  if (id == 200 || id == 201) {
    return MenuItemSpec{MenuItemFamily::kAdjustMode, 100, 28, id == 200 ? "前复权" : "不复权", true};
  }
  if (id >= 2000 && id <= 2024) {
    return MenuItemSpec{MenuItemFamily::kChartLayout, 200, 26, kLayoutTexts[id - 2000], true};
  }
  switch (id) {
    case 3002:
      return MenuItemSpec{MenuItemFamily::kChartsPerPage, 180, 26, "1×2  2品种", true};
    case 3004:
      return MenuItemSpec{MenuItemFamily::kChartsPerPage, 180, 26, "2×2  4品种", true};
    case 3006:
      return MenuItemSpec{MenuItemFamily::kChartsPerPage, 180, 26, "3×2  6品种", true};
    case 3009:
      return MenuItemSpec{MenuItemFamily::kChartsPerPage, 180, 26, "3×3  9品种", true};
    case 5201:
      return MenuItemSpec{MenuItemFamily::kRowMenu, 140, 28, "在新窗口打开", false};
    case 5202:
      return MenuItemSpec{MenuItemFamily::kRowMenu, 180, 28, "复制API Key到剪切板", false};
    case 5203:
      return MenuItemSpec{MenuItemFamily::kRowMenu, 200, 28, "同步账户资金与持仓", false};
    case 5301:
      return MenuItemSpec{MenuItemFamily::kRowMenu, 200, 28, "从策略持仓列表导入", false};
    case 5302:
      return MenuItemSpec{MenuItemFamily::kRowMenu, 200, 28, "清空股票池列表", false};
    case 5303:
      return MenuItemSpec{MenuItemFamily::kRowMenu, 200, 28, "从CSV文件导入", false};
    default:
      break;
  }
  if (id >= 3100 && id <= 3105) {
    return MenuItemSpec{MenuItemFamily::kReplaySpeed, 120, 28, kSpeedTexts[id - 3100], true};
  }
  return std::nullopt;
}

// On false the structure is left as it was, so the caller can tell that the row is not one of
// these.
bool OwnerDrawnMenuPainter::Measure(MEASUREITEMSTRUCT& item) const {
  if (item.CtlType != ODT_MENU) return false;
  const auto spec = FindMenuItemSpec(item.itemID);
  if (!spec) return false;
  item.itemWidth = static_cast<UINT>(spec->width);
  item.itemHeight = static_cast<UINT>(spec->height);
  return true;
}

bool OwnerDrawnMenuPainter::Draw(const DRAWITEMSTRUCT& item) const {
  // A pure focus change is reported as not drawn. Painting would otherwise fill the whole row
  // again with nothing new to show.
  if (item.CtlType != ODT_MENU || item.itemAction == ODA_FOCUS || item.hDC == nullptr) return false;
  const auto spec = FindMenuItemSpec(item.itemID);
  if (!spec) return false;
  zov::canvas::Canvas& canvas = *item.hDC;
  const auto& p = quorvel::app::CurrentThemePalette();
  const bool light = quorvel::app::IsLightColor(p.dialogBackground);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool checked = spec->draws_checked && (item.itemState & ODS_CHECKED) != 0;
  const RECT& rc = item.rcItem;
  uint32_t background = p.dialogBackground;
  // The checked colour is a starting point that selection overrides below. For families whose
  // draws_checked is false, such as the periods, ODS_CHECKED has no effect on the row.
  uint32_t text = checked ? p.accent : p.text;
  if (selected) {
    background = light ? p.selectedBackground : p.accent;
    text = light ? p.accent : 0xFFFFFFFF;
  }
  // The full row is filled first, which removes the text, icon and selection bar of the state
  // painted before.
  canvas.DrawRect(zov::canvas::RectF{float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)},
                  zov::canvas::Paint::Fill(background, false));
  // The light theme marks the selected row with a three-pixel accent bar on a soft background; in
  // the dark theme the accent already fills the row.
  if (selected && light) {
    canvas.DrawRect(zov::canvas::RectF{float(rc.left), float(rc.top), float(rc.left + 3), float(rc.bottom)},
                    zov::canvas::Paint::Fill(p.accent, false));
  }
  const zov::canvas::FontSpec font("微软雅黑", 12);
  const uint32_t flags = zov::canvas::kTextSingleLine | zov::canvas::kTextVCenter;
  auto text_in = [&](int left, int right) {
    canvas.DrawTextInRect(spec->text,
                          zov::canvas::RectF{float(left), float(rc.top), float(right), float(rc.bottom)},
                          font, text, flags);
  };
  // The icon keeps two pixels clear above and below: a 26-pixel row gives a 22 by 22 box. It
  // starts at 4 and ends at 26, and the text at 34 leaves a gap of 8.
  const int box_w = 22;
  const int box_h = (rc.bottom - 2) - (rc.top + 2);
  switch (spec->family) {
    case MenuItemFamily::kChartLayout:
      if (box_h > 0)
        FrameCells(canvas, LayoutIconCells(static_cast<int>(item.itemID) - 2000, box_w, box_h), rc.left + 4,
                   rc.top + 2, text);
      text_in(rc.left + 34, rc.right - 4);
      break;
    case MenuItemFamily::kChartsPerPage:
      if (box_h > 0) {
        const GridShape grid = *ChartsPerPageGrid(item.itemID);
        FrameCells(canvas, GridIconCells(grid.columns, grid.rows, box_w, box_h), rc.left + 4, rc.top + 2,
                   text);
      }
      text_in(rc.left + 34, rc.right - 4);
      break;
    case MenuItemFamily::kPeriod:
      text_in(rc.left + 8, rc.right - 8);
      break;
    case MenuItemFamily::kAdjustMode:
    case MenuItemFamily::kReplaySpeed:
      if (checked) {
        canvas.DrawTextInRect(
            "✓", zov::canvas::RectF{float(rc.left + 8), float(rc.top), float(rc.left + 26), float(rc.bottom)},
            font, text, flags | zov::canvas::kTextCenter);
      }
      // The text starts at 28 whether or not the mark is drawn, so checked and unchecked rows line
      // up.
      text_in(rc.left + 28, rc.right - 10);
      break;
    case MenuItemFamily::kRowMenu:
      text_in(rc.left + 12, rc.right - 10);
      break;
  }
  return true;
}

}  // namespace quorvel::mainframe
