#pragma once
// Popup menus: a menu is a list of items (id, flags, text, item data) built
// by the caller; ShowPopupMenu runs it as a modal popup whose owner measures
// (WM_MEASUREITEM) and draws (WM_DRAWITEM) the owner-drawn items, and returns
// the chosen id, or 0 for a separator-only menu, a grayed item, Escape or a
// click outside.

#include <string>

#include "zov/canvas/canvas.h"
#include "zov/uikit/ui_types.h"
#include "zov/uikit/win_messages.h"

namespace zov::uikit {

// Drawing surface handed to owner-draw handlers.
using HDC = canvas::Canvas*;

struct MEASUREITEMSTRUCT {
  UINT CtlType = ODT_MENU;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 120;
  UINT itemHeight = 28;
  uintptr_t itemData = 0;
};

struct DRAWITEMSTRUCT {
  UINT CtlType = ODT_MENU;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;
  HMENU hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem{};
  uintptr_t itemData = 0;
};

HMENU CreatePopupMenu();
bool AppendMenu(HMENU menu, UINT flags, UINT id, const std::string& text = {}, uintptr_t item_data = 0);
bool DestroyMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// The flags of the item with this id, or kNoMenuItem.
inline constexpr UINT kNoMenuItem = 0xFFFFFFFF;
UINT GetMenuState(HMENU menu, UINT id);
// Sets or clears MF_CHECKED / MF_GRAYED on the item with this id.
bool CheckMenuItem(HMENU menu, UINT id, bool checked);
bool EnableMenuItem(HMENU menu, UINT id, bool enabled);

struct PopupMenuStyle {
  ARGB background = 0xFF1E1E23;
  ARGB border = 0xFF3A3A3A;
  ARGB hover_mark = 0xFFF85E1C;  // the 2-pixel bar at the left of the hot item
  uint8_t opacity = 210;         // whole-window opacity of the layered popup
  // Items that are not owner-drawn get their text drawn by the kit.
  bool draw_string_items = true;
  ARGB text_color = 0xFFE6E6E6;
  ARGB disabled_text_color = 0xFF808080;
};

// Runs the menu with its top-left corner at screen point (x, y), moved to
// stay on the work area. Blocks in a nested loop (posts and timers still
// run). One menu at a time: a second call while one is open returns 0.
UINT ShowPopupMenu(HMENU menu, int x, int y, HWND owner, const PopupMenuStyle& style = {});
// The popup window of the open menu, or null (for tests and hosts).
HWND OpenPopupMenuWindow();

}  // namespace zov::uikit
