// Colours of the pages' own controls from the skin's palette: the log panes
// and their toolbars, the fold buttons, and the lot close button.

#include <fmt/format.h>

#include "mainframe/main_frame.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/logs/strategy_log_view.h"
#include "pages/theme/page_palette.h"
#include "pages/theme/page_theme_controller.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// Each key completes a "label.stgylog.<key>" lookup in InitStrategyLogToolbars, so "research"
// finds label.stgylog.research. An entry whose control is not found is passed over there.
constexpr const char* kLogViews[] = {"livetrading", "papertrading",   "research",
                                     "backtest",    "stockselection", "tradeescrow"};

// Instances are brace-initialised by position and the fields share one type, so reordering them
// would swap colours at the call sites without a compile error.
struct ButtonColours {
  uint32_t background;
  uint32_t hot_background;
  uint32_t border;
  uint32_t text;
  uint32_t hot_text;
};

// The cast gives null both for a null control and for one that is not a button, so callers can
// pass the result of Find directly, even when a page lacks that name.
void StyleButton(CControlUI* control, const ButtonColours& colours) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  button->SetBkColor(colours.background);
  button->SetHotBkColor(colours.hot_background);
  button->SetBorderColor(colours.border);
  button->SetTextColor(colours.text);
  button->SetHotTextColor(colours.hot_text);
  button->Invalidate();
}

// Colours the track and thumb, and writes the image attributes only on request:
// InitStrategyLogToolbars asks for it on a pane's horizontal bar but not on its vertical one.
void StyleScrollBar(CScrollBarUI* bar, const PagePalette& palette, bool clear_images) {
  if (bar == nullptr) return;
  bar->SetBkColor(palette.ScrollTrackColor);
  bar->SetThumbColor(palette.ScrollThumbColor);
  if (clear_images) ClearScrollBarImages(bar);
}

}  // namespace

// Attribute names are built as part, state, then "image": "thumb" with "hot" gives thumbhotimage.
// Five parts by four states make twenty writes per bar.
void ClearScrollBarImages(CScrollBarUI* bar) {
  if (bar == nullptr) return;
  for (const char* part : {"bk", "thumb", "rail", "button1", "button2"}) {
    for (const char* state : {"normal", "hot", "pushed", "disabled"}) {
      bar->SetAttribute(fmt::format("{}{}image", part, state), "");
    }
  }
}

// Paints from one palette snapshot, so the pass is consistent within itself, but it has to run
// again to pick up a later palette. Missing controls are skipped one by one and do not stop the
// rest.
void PageThemeController::InitStrategyLogToolbars() {
  const PagePalette palette = CurrentPagePalette();
  for (const char* name : {"lt.stgylog.wrapper", "bt.stgylog.wrapper"}) {
    auto* wrapper = dynamic_cast<CContainerUI*>(Find(name));
    if (wrapper == nullptr) continue;
    wrapper->SetBkColor(palette.PanelBackground);
    for (int index = 0; index < wrapper->GetCount(); ++index) {
      CControlUI* child = wrapper->GetItemAt(index);
      // The class name is compared exactly, so this reaches plain direct children and leaves
      // containers, buttons and labels inside the wrapper as they are.
      if (child->GetClass() == "ControlUI") child->SetBkColor(palette.PanelBackground);
    }
  }
  // bt.stgylog.wrapper was also in the loop above. Here its own background becomes
  // ControlBackground, while the plain children coloured there keep PanelBackground, so swapping
  // the two loops changes the result.
  for (const char* name : {"window.stgylog.livetrading", "window.stgylog.papertrading",
                           "window.stgylog.research", "window.stgylog.stockselection",
                           "window.stgylog.tradeescrow", "bt.stgylog.wrapper", "bt.log.toolbar"}) {
    auto* panel = dynamic_cast<CContainerUI*>(Find(name));
    if (panel == nullptr) continue;
    panel->SetBkColor(palette.ControlBackground);
    for (int index = 0; index < panel->GetCount(); ++index) {
      if (auto* row = dynamic_cast<CHorizontalLayoutUI*>(panel->GetItemAt(index)))
        row->SetBkColor(palette.ControlBackground);
    }
  }
  if (CControlUI* panel = Find("bt.panel.stgylog")) panel->SetBkColor(palette.WindowBackground);
  for (const char* tab :
       {"lt.tab.stgylog", "pt.tab.stgylog", "rs.tab.stgylog", "ss.tab.stgylog", "bt.tab.stgylog"}) {
    // The accent colour serves as both border and text. The hover text is a fixed value that does
    // not follow the palette.
    StyleButton(Find(tab), {palette.ControlBackground, palette.HoverBackground, palette.AccentColor,
                            palette.AccentColor, 0xFFFFFFFF});
  }
  const ButtonColours secondary{palette.InputBackground, palette.HoverBackground, palette.ControlBorder,
                                palette.SecondaryTextColor, palette.TextColor};
  for (const char* name : {"lt.toolbar.code", "pt.toolbar.code", "rs.toolbar.code", "ss.toolbar.code",
                           "bt.switch.code", "lt.stgylog.view"}) {
    StyleButton(Find(name), secondary);
  }
  // Six prefixes by three actions give eighteen names, such as lt.stgylog.wrap. Combinations that
  // do not exist fall out in StyleButton's cast.
  for (const char* prefix : {"lt", "pt", "rs", "bt", "ss", "te"}) {
    for (const char* action : {"wrap", "tslevel", "sysfilter"})
      StyleButton(Find(fmt::format("{}.stgylog.{}", prefix, action)), secondary);
  }
  const bool light = IsLightSkin(palette);
  // Both sets are literals, so the palette decides which one is used but not the colours in it.
  const ButtonColours clear = light
                                  ? ButtonColours{0xFFFFEBEE, 0xFFFFCDD2, 0xFFFFCDD2, 0xFFC62828, 0xFFB71C1C}
                                  : ButtonColours{0xFF3D2E2E, 0xFF5A3A3A, 0xFF8B4444, 0xFFFF9999, 0xFFFFFFFF};
  for (const char* name : {"lt.stgylog.clear", "pt.stgylog.clear", "ss.stgylog.clear", "te.stgylog.clear",
                           "bt.backtest.clear.log"}) {
    StyleButton(Find(name), clear);
  }
  for (const char* key : kLogViews) {
    CControlUI* view = Find(fmt::format("label.stgylog.{}", key));
    if (view == nullptr) continue;
    view->SetBkColor(palette.WindowBackground);
    view->Invalidate();
    auto* parent = dynamic_cast<CContainerUI*>(view->GetParent());
    // Leaving here also skips the bar sizing below, even though that works on the log view rather
    // than on its parent.
    if (parent == nullptr) continue;
    parent->SetBkColor(palette.WindowBackground);
    StyleScrollBar(parent->GetVerticalScrollBar(), palette, false);
    StyleScrollBar(parent->GetHorizontalScrollBar(), palette, true);
    // The static_cast is unchecked: a control that answers to this interface name must return a
    // pointer to IStrategyLogView itself, not to another of its bases. The bars sized below are
    // the log's own, apart from the parent's bars coloured above.
    if (auto* log = static_cast<IStrategyLogView*>(view->GetInterface(kStrategyLogViewInterface))) {
      if (CScrollBarUI* vertical = log->GetVerticalScrollBar()) vertical->SetFixedWidth(10);
      if (CScrollBarUI* horizontal = log->GetHorizontalScrollBar()) horizontal->SetFixedHeight(10);
    }
  }
}

// Picks the arrow from the fold state and direction, and its shade from the parent's current
// background. Paint the parent first, as ApplyPanelToggleStyle does with its header, or the shade
// follows the old colour.
void PageThemeController::StyleFoldButton(CControlUI* control, bool expanded, bool horizontal) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  const CControlUI* parent = button->GetParent();
  // A background of 0 counts as dark whatever IsLightBackground says of it, and so does a missing
  // parent.
  const bool light =
      parent != nullptr && IsLightBackground(parent->GetBkColor()) && parent->GetBkColor() != 0;
  const char* shape =
      horizontal ? (expanded ? "fold_left" : "fold_right") : (expanded ? "fold_up" : "fold_down");
  // An expanded vertical button on a light parent gives fold_up_light, hence fold_up_light.png at
  // rest and fold_up_light_hot.png for both hover and pressed.
  const std::string image = fmt::format("{}_{}", shape, light ? "light" : "dark");
  button->SetText("");
  button->SetNormalImage(fmt::format("file='{}.png'", image));
  button->SetHotImage(fmt::format("file='{}_hot.png'", image));
  button->SetPushedImage(fmt::format("file='{}_hot.png'", image));
  if (horizontal) {
    button->SetAttribute("foreimage", "");
    button->SetAttribute("hotforeimage", "");
  }
  button->SetAttribute("bordersize", "0");
  button->SetAttribute("borderround", "0,0");
  button->SetFixedWidth(22);
  button->SetFixedHeight(22);
  button->SetBkColor(0);
  button->SetHotBkColor(0);
  button->SetAttribute("hotbkcolor", "#00000000");
  button->SetAttribute("pushedbkcolor", "#00000000");
  button->Invalidate();
}

// Reads the body's visibility at the moment of the call, so it must be called again after a fold
// changes. The toggle and expand buttons get the same arrow: left while the body is visible, right
// while it is hidden.
void PageThemeController::StyleStrategyFoldButtons() {
  for (const char* prefix : {"bt", "pt", "lt"}) {
    CControlUI* body = Find(fmt::format("{}.strategy.body", prefix));
    // A page without a body control is treated as expanded.
    const bool expanded = body == nullptr || body->IsVisible();
    StyleFoldButton(Find(fmt::format("{}.strategy.toggle", prefix)), expanded, true);
    StyleFoldButton(Find(fmt::format("{}.strategy.expand", prefix)), expanded, true);
  }
}

// Fetches the palette on each call because it is applied to one button at a time, from the
// open-hold rows in StylePanelRowsAndSections. Text stays in RiseColor on hover, so only the
// background marks that state.
void StyleLotCloseButton(CControlUI* control) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  const PagePalette palette = CurrentPagePalette();
  const bool light = IsLightSkin(palette);
  button->SetBkColor(light ? 0xFFFFF1F0 : 0xFF2F2023);
  button->SetHotBkColor(light ? 0xFFFFE4E0 : 0xFF3A282B);
  button->SetBorderColor(light ? 0xFFFFC9C4 : 0xFF7F2B2B);
  button->SetTextColor(palette.RiseColor);
  button->SetHotTextColor(palette.RiseColor);
  button->Invalidate();
}

// Does no styling itself; the work is handed to the hook.
void PageThemeController::InitOrderEntryPanels() {
  hooks_.init_order_entry_panels();
}

}  // namespace quorvel::pages
