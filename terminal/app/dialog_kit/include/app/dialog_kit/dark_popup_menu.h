#pragma once
// The terminal's popup menu in the current skin: the kit's owner-drawn popup
// menu with the palette's background, border and hover mark, translucent,
// and no text on items the owner does not draw.

#include "zov/uikit/popup_menu.h"

namespace quorvel::app {

// The menu's look for the current palette (light: opacity 248, dark: 210).
zov::uikit::PopupMenuStyle DarkPopupMenuStyle();
// The chosen id, or 0 (no menu or owner, separators only, Escape, click outside).
zov::uikit::UINT ShowDarkPopupMenu(zov::uikit::HMENU menu, int x, int y, zov::uikit::HWND owner);

}  // namespace quorvel::app
