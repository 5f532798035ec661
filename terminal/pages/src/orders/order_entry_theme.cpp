// The order tickets' colours from the current skin: edits, steppers, the
// option rows and the three order buttons.

#include <fmt/format.h>

#include "app/theme_palette.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/orders/order_entry_page_controller.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

// Paints the order tickets in the colours of the current skin. InitOrderEntryPanels reads the
// palette once, then looks up the controls of both tickets by name and passes them to the helpers
// above it, which cast to the type they need and do nothing for a missing control or another type.
// The buttons go through SetButtonColors, while the captions are found by walking the panel trees,
// as they are matched by text and not by name.
void SetButtonColors(CButtonUI* button, uint32_t background, uint32_t hot, uint32_t border, uint32_t text,
                     uint32_t hot_text) {
  button->SetBkColor(background);
  button->SetHotBkColor(hot);
  button->SetBorderColor(border);
  button->SetTextColor(text);
  button->SetHotTextColor(hot_text);
  button->SetAttribute("hotbordercolor", fmt::format("0x{:08X}", border));
  button->Invalidate();
}

void RecolorCaptions(CControlUI* control, uint32_t color) {
  // A null control or one that is no container gives null here, which ends the recursion.
  auto* container = dynamic_cast<CContainerUI*>(control);
  for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    const std::string& text = child->GetText();
    // Buttons are shut out because the cast to a label can succeed for them too, and their colours
    // are set elsewhere. The match is on the exact text, so a caption reworded in the layout must
    // be reworded here as well.
    if (auto* label = dynamic_cast<CLabelUI*>(child);
        label != nullptr && dynamic_cast<CButtonUI*>(child) == nullptr &&
        (text == "合约" || text == "手数" || text == "仓位" || text == "最新" || text == "市价档位")) {
      label->SetTextColor(color);
    }
    RecolorCaptions(child, color);
  }
}

}  // namespace

void StyleOpenOrderButton(CControlUI* control, uint32_t text_color, bool light) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  const uint32_t red = (text_color >> 16) & 0xFF;
  const uint32_t green = (text_color >> 8) & 0xFF;
  // The caption colour, not the side of the order, picks the background, so a skin that swaps the
  // rise and fall colours still gets matching buttons. 0xFFFE4949 has red 254 and green 73, and
  // 103 < 254 makes it reddish; 0xFF3BC85D has red 59 and green 200 and takes the green set.
  const bool reddish = green + 30 < red;
  if (light) {
    reddish ? SetButtonColors(button, 0xFFFFF1F0, 0xFFFFE4E0, 0xFFFFC9C4, text_color, text_color)
            : SetButtonColors(button, 0xFFEAF6EE, 0xFFD8F3E4, 0xFFB7E4C7, text_color, text_color);
  } else {
    reddish ? SetButtonColors(button, 0xFF2F2023, 0xFF3A282B, 0xFF7F2B2B, text_color, text_color)
            : SetButtonColors(button, 0xFF1B3026, 0xFF24382E, 0xFF197F3E, text_color, text_color);
  }
}

void StyleCloseOrderButton(CControlUI* control, uint32_t accent, bool light) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  if (light) {
    SetButtonColors(button, 0xFFFFF3E8, 0xFFFFE8D2, 0xFFFFD0A8, accent, accent);
  } else {
    // The accent is used on light skins only; here the text is white whatever the accent.
    SetButtonColors(button, 0xFF1B374D, 0xFF1B2F40, 0xFF19A0FF, 0xFFFFFFFF, 0xFFFFFFFF);
  }
}

void ApplyOrderEditTheme(CControlUI* control, uint32_t background, uint32_t border, uint32_t text,
                         uint32_t focus_border) {
  auto* edit = dynamic_cast<CEditUI*>(control);
  if (edit == nullptr) return;
  edit->SetBkColor(background);
  edit->SetBorderColor(border);
  edit->SetTextColor(text);
  const std::string hex = fmt::format("0x{:08X}", background);
  // The native and focus backgrounds repeat the normal one, so on focus the border alone takes
  // another colour.
  edit->SetAttribute("nativebkcolor", hex);
  edit->SetAttribute("forecolor", fmt::format("0x{:08X}", text));  // the typed text
  edit->SetAttribute("focusbkcolor", hex);
  edit->SetAttribute("focusbordercolor", fmt::format("0x{:08X}", focus_border));
  edit->Invalidate();
}

void OrderEntryPageController::InitOrderEntryPanels() {
  const PagePalette palette = CurrentPagePalette();
  const bool light = IsLightSkin(palette);
  for (const char* name :
       {"lt.panel.order", "layout_futures", "layout_stock", "pt.panel.order", "pt.layout_futures"}) {
    if (CControlUI* panel = Find(name)) panel->SetBkColor(palette.WindowBackground);
  }
  // The live ticket's controls have no prefix and the paper ticket's have "pt.", the same split as
  // in FillOrderTicket.
  for (const char* prefix : {"", "pt."}) {
    const std::string p(prefix);
    for (const char* edit : {"enter_order.symbol", "enter_order.qty", "enter_order.price"}) {
      ApplyOrderEditTheme(Find(p + edit), palette.ControlBackground, palette.ControlBorder,
                          palette.TitleTextColor, palette.AccentColor);
    }
    for (const char* step :
         {"enter_order.qty.up", "enter_order.qty.down", "enter_order.price.up", "enter_order.price.down"}) {
      if (auto* button = dynamic_cast<CButtonUI*>(Find(p + step))) {
        SetButtonColors(button, palette.ControlBackground, palette.PanelBackground, palette.ControlBorder,
                        palette.SecondaryTextColor, palette.AccentColor);
      }
    }
    std::vector<std::string> options;
    // Fractions 1 to 6 and levels 0 to 10 are the ranges that FillQtyFromPositionFraction and
    // SetMarketLevel accept; widen them together, or new options stay unstyled.
    for (int i = 1; i <= 6; ++i) options.push_back(fmt::format("{}enter_order.position.{}", p, i));
    for (const char* type : {"ordertype.last", "ordertype.bidask", "ordertype.limit", "ordertype.market"}) {
      options.push_back(p + type);
    }
    for (int level = 0; level <= 10; ++level) options.push_back(fmt::format("{}market_level.{}", p, level));
    for (const std::string& name : options) {
      if (auto* option = dynamic_cast<COptionUI*>(Find(name))) {
        option->SetTextColor(palette.SecondaryTextColor);
        option->SetHotTextColor(palette.AccentColor);
        // The accent, deepened where the white text on it would not read.
        option->SetSelectedBkColor(quorvel::app::DeepenToContrast(palette.AccentColor, 0xFFFFFFFF));
        option->SetSelectedTextColor(0xFFFFFFFF);
        option->SetHotBkColor(palette.PanelBackground);
      }
    }
    // Buying takes the rise colour and selling the fall colour, from which StyleOpenOrderButton
    // derives the background.
    StyleOpenOrderButton(Find(p + "createorder.buy_open"), palette.RiseColor, light);
    StyleOpenOrderButton(Find(p + "createorder.sell_open"), palette.FallColor, light);
    StyleCloseOrderButton(Find(p + "createorder.close"), palette.AccentColor, light);
  }
  RecolorCaptions(Find("lt.panel.order"), palette.TitleTextColor);
  RecolorCaptions(Find("pt.panel.order"), palette.TitleTextColor);
}

}  // namespace quorvel::pages
