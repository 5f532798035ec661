/*
 * Derives the popup menu's look from the current palette at the moment of showing, so a skin
 * change reaches the next menu.
 */
#include "app/dialog_kit/dark_popup_menu.h"

#include "app/theme_palette.h"

namespace quorvel::app {

zov::uikit::PopupMenuStyle DarkPopupMenuStyle() {
  const auto& palette = quorvel::app::CurrentThemePalette();
  const uint32_t bk = palette.dialogBackground;
  // Light needs all three channels above 224: 0xFFF3F5F7 gives opacity 248, while a single channel
  // of exactly 224 gives 210.
  const bool light = ((bk >> 16) & 0xFF) > 224 && ((bk >> 8) & 0xFF) > 224 && (bk & 0xFF) > 224;
  zov::uikit::PopupMenuStyle style;
  style.background = bk;
  style.border = palette.dialogBorder;
  style.hover_mark = palette.accent;
  style.opacity = light ? 248 : 210;
  style.draw_string_items = false;
  return style;
}

zov::uikit::UINT ShowDarkPopupMenu(zov::uikit::HMENU menu, int x, int y, zov::uikit::HWND owner) {
  if (menu == nullptr || owner == nullptr) return 0;
  return zov::uikit::ShowPopupMenu(menu, x, y, owner, DarkPopupMenuStyle());
}

}  // namespace quorvel::app
