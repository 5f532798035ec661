// What the pages redo after a skin change: list cells recoloured for the new
// palette (rise and fall colours kept by family), the K-line panel of the
// backtest and paper pages, the universe panels, the code toolbars and the
// P/L charts.

#include <fmt/format.h>

#include <string_view>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/frame/strategy_list_rows.h"
#include "mainframe/main_frame.h"
#include "net/user_context.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/lists/live_detach_windows.h"
#include "pages/theme/page_palette.h"
#include "pages/theme/page_theme_controller.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using quorvel::net::StrategyInfoList;
using quorvel::net::StrategyInfoPtr;

namespace {

using namespace zov::uikit;
using quorvel::mainframe::CRunModeBadgeUI;

// Recolours the controls that already stand on the pages for the current palette, without
// rebuilding them. Controls are mostly looked up by name and cast, and one that is absent or of
// another type is skipped. In quote and trade cells the colour on screen is the only sign of rise
// or fall used here, so it is read before it is replaced. The strategies' own rows are coloured
// from their records instead, which are collected from the user context under its lock. Run mode
// badges and the investor list are left to hooks.
bool OneOf(uint32_t colour, std::initializer_list<uint32_t> family) {
  for (uint32_t each : family) {
    if (each == colour) return true;
  }
  return false;
}

// Each label cell of each row; buttons are skipped unless asked for.
template <typename Fn>
void ForEachCell(CListUI* list, Fn&& fn) {
  // A null list is accepted, so callers can pass the result of a failed cast straight in.
  if (list == nullptr) return;
  for (int index = 0; index < list->GetCount(); ++index) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(index));
    if (row == nullptr) continue;
    // The callback gets each cell, buttons too, with its index and the row's cell count. A
    // callback that must spare buttons has to test for them itself.
    for (int cell = 0; cell < row->GetCount(); ++cell) fn(row->GetItemAt(cell), cell, row->GetCount());
  }
}

// A null control or one that is no label falls through the cast, so callers need no check of their
// own.
void SetLabelColour(CControlUI* control, uint32_t colour) {
  if (auto* label = dynamic_cast<CLabelUI*>(control)) {
    label->SetTextColor(colour);
    label->Invalidate();
  }
}

// Sets the normal and hover colours together, so neither state keeps a colour of the old skin.
// Null and controls that are no button are ignored, which lets callers pass a lookup result
// directly.
void StyleHoverButton(CControlUI* control, uint32_t background, uint32_t hover_background, uint32_t border,
                      uint32_t text, uint32_t hover_text) {
  auto* button = dynamic_cast<CButtonUI*>(control);
  if (button == nullptr) return;
  button->SetBkColor(background);
  button->SetHotBkColor(hover_background);
  button->SetBorderColor(border);
  button->SetTextColor(text);
  button->SetHotTextColor(hover_text);
  button->SetAttribute("bordersize", "1");
  button->SetAttribute("borderround", "4,4");
  button->Invalidate();
}

bool IsLabelOrDerived(CControlUI* control) {
  return dynamic_cast<CLabelUI*>(control) != nullptr;
}

}  // namespace

uint32_t RecolorTradeCell(uint32_t colour, const PagePalette& p) {
  // Remembers whether the cell already has this palette's rise or fall colour, so that it survives
  // even when neither family test below knows it. A colour that passes none of the tests, such as
  // the old skin's plain text, becomes the new text colour.
  const bool signed_colour = colour == p.RiseColor || colour == p.FallColor;
  if (IsRedFigureColour(colour)) return p.RiseColor;
  if (IsGreenFigureColour(colour)) return p.FallColor;
  return signed_colour ? colour : p.TextColor;
}

void PageThemeController::RecolorTradeListRows(CControlUI* control) {
  auto* list = dynamic_cast<CListUI*>(control);
  if (list == nullptr) return;
  const PagePalette p = CurrentPagePalette();
  ForEachCell(list, [&](CControlUI* cell, int, int) {
    // The button test comes before the label cast, because a button that also casts to a label
    // would otherwise be recoloured.
    if (dynamic_cast<CButtonUI*>(cell) != nullptr) return;
    if (auto* label = dynamic_cast<CLabelUI*>(cell))
      label->SetTextColor(RecolorTradeCell(label->GetTextColor(), p));
  });
  list->Invalidate();
}

void PageThemeController::RecolorListsForSkin() {
  const PagePalette p = CurrentPagePalette();
  // 1. The strategy universes' quote rows: code and name muted, the name
  //    highlighted; plain price cells take the text colour, signed ones stay.
  for (const char* name : {"universe_list.livetrading", "universe_list.papertrading",
                           "universe_list.backtest", "universe_list.stockselection"}) {
    ForEachCell(dynamic_cast<CListUI*>(Find(name)), [&](CControlUI* cell, int index, int count) {
      // Rows with one or two cells do not have the quote layout and are left as they are.
      if (count <= 2) return;
      if (index < 2) SetLabelColour(cell, p.SecondaryTextColor);
      if (index == 2) SetLabelColour(cell, p.NameColor);
      // Cells 3 and 4 are touched only in rows of at least five cells; in a row of four, cell 3
      // keeps its colour.
      if ((index == 3 || index == 4) && count > 4) {
        auto* label = dynamic_cast<CLabelUI*>(cell);
        // A price cell changes only when it has one of these plain colours. Any other colour is
        // taken as signed and kept, since the change itself is not worked out here. A new plain
        // colour for quote cells has to be added to this set, or it will stay through a skin
        // change.
        if (label != nullptr && OneOf(label->GetTextColor(), {0xFFFFFFFF, 0xFF333333, 0xFFE6ECF5, 0})) {
          SetLabelColour(label, p.TextColor);
        }
      }
    });
  }
  // 2 and 3. The strategies' own rows: badges restyled, the return by its
  // sign, the status by whether the strategy runs, other cells plain.
  std::vector<StrategyInfoPtr> strategies;
  {
    // The lock covers only the copying of the pointers. The rows are styled afterwards, so the
    // badge hook is not called with the mutex held.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    for (const StrategyInfoList* list :
         {&context->livetrading_strategies, &context->papertrading_strategies, &context->backtest_strategies,
          &context->research_strategies, &context->stockselection_strategies}) {
      strategies.insert(strategies.end(), list->begin(), list->end());
    }
  }
  for (const StrategyInfoPtr& strategy : strategies) {
    // The cast is unchecked: row must be null or point to a living container. Strategies without a
    // row are skipped.
    auto* row = strategy ? static_cast<CContainerUI*>(strategy->row) : nullptr;
    if (row == nullptr) continue;
    for (int index = 0; index < row->GetCount(); ++index) {
      CControlUI* cell = row->GetItemAt(index);
      // Badges are taken out first, because one that also casts to a label would get the plain
      // text colour in the last branch. The hook does all of their styling.
      if (auto* badge = dynamic_cast<CRunModeBadgeUI*>(cell)) {
        hooks_.style_run_mode_badge(badge, strategy->investor_id);
        continue;
      }
      if (auto* button = dynamic_cast<CButtonUI*>(cell)) {
        button->SetTextColor(p.TextColor);
      } else if (cell == strategy->row_extra) {
        // With 100000 at the start and 103000 now the change is 3 percent and takes the rise
        // colour. A starting sum of zero gives 0 instead of a division by zero, and so the text
        // colour.
        const double change = strategy->init_cash > 1e-8
                                  ? (strategy->total_assets - strategy->init_cash) / strategy->init_cash * 100
                                  : 0;
        // The narrow band around zero keeps rounding noise from colouring an unchanged return.
        SetLabelColour(cell, change > 1e-6 ? p.RiseColor : change < -1e-6 ? p.FallColor : p.TextColor);
      } else if (cell == strategy->row_status_label) {
        // Here the rise colour marks a running strategy and says nothing about its return.
        SetLabelColour(cell, strategy->run_status != 0 ? p.RiseColor : p.TextColor);
      } else {
        SetLabelColour(cell, p.TextColor);
      }
      cell->Invalidate();
    }
  }
  // 4. Lists whose rows only say whether they run.
  for (const char* name : {quorvel::mainframe::kResearchList, quorvel::mainframe::kBacktestList,
                           quorvel::mainframe::kStockSelectionList}) {
    // This pass works on the lists' controls, not on the strategy records, so it also reaches rows
    // that no record points to. It runs after the pass above, so in these three lists its label
    // colours are the ones that remain.
    ForEachCell(dynamic_cast<CListUI*>(Find(name)), [&](CControlUI* cell, int, int) {
      if (dynamic_cast<CRunModeBadgeUI*>(cell) != nullptr) return;
      if (auto* button = dynamic_cast<CButtonUI*>(cell)) {
        button->SetTextColor(p.TextColor);
      } else if (auto* label = dynamic_cast<CLabelUI*>(cell)) {
        // The state is recognised by the displayed text, so the comparison has to follow any
        // change in the wording of that cell.
        label->SetTextColor(label->GetText() == "运行中" ? p.RiseColor : p.TextColor);
      }
    });
  }
  // 5. The investor list.
  hooks_.style_escrow_list();
  // 6. The trade lists, rise and fall kept by family.
  for (const char* name :
       {"list_positions", "list_positions.papertrading", "list_open_holds", "list_open_holds.papertrading",
        "list_orders", "list_orders.papertrading", "list_orders.history", "list_orders.history.papertrading",
        "list_closeposition", "list_closeposition.papertrading", "list_closeposition.history",
        "list_closeposition.history.papertrading", "list_left.papertrading", "list_mid.papertrading",
        "list_right.papertrading", "list_positions.backtest", "list_orders.backtest",
        "list_closeposition.backtest"}) {
    RecolorTradeListRows(Find(name));
  }
}

void PageThemeController::ReapplyListColors() {
  // The list theme goes on first, so the colours of single cells are written last and are not
  // covered by it.
  ApplyListTheme();
  RecolorListsForSkin();
}

void PageThemeController::InitUniverseModeButtons() {
  const PagePalette p = CurrentPagePalette();
  StyleUniverseButtons(p);
  PaintUniverseAndChartPanels(p);
}

void PageThemeController::InitLiveCodeToolbar() {
  // The general toolbar theme comes first; the loop below then has the last word on the labels.
  ApplyCodeToolbarTheme();
  // Every label of the live code toolbar in the toolbar's text colour.
  const PagePalette p = CurrentPagePalette();
  const uint32_t text = IsLightSkin(p) ? 0xFF595959 : p.SecondaryTextColor;
  if (auto* toolbar = dynamic_cast<CContainerUI*>(Find("lt.code.toolbar"))) {
    for (int index = 0; index < toolbar->GetCount(); ++index) {
      CControlUI* child = toolbar->GetItemAt(index);
      // Buttons keep the colours they have, even where they would also cast to a label.
      if (dynamic_cast<CButtonUI*>(child) == nullptr) SetLabelColour(child, text);
    }
  }
}

void PageThemeController::InitKLineToolbars() {
  // Every chart's period buttons and indicator toolbars, the whole window over.
  CControlUI* root = Find("main.root");
  // Without a "main.root" control the walk starts at the paint manager's own root.
  quorvel::mainframe::StyleKLineToolbars(
      root != nullptr ? root : frame_.paint_manager().GetRoot(),
      quorvel::mainframe::KLineToolbarColorsOf(quorvel::app::CurrentThemePalette()));
  const PagePalette p = CurrentPagePalette();
  const bool light = IsLightSkin(p);
  // The backtest and paper K-line toolbars: separators in the accent, the
  // "K线" caption (and on the backtest toolbar every label) in the title colour.
  const uint32_t caption = light ? p.TitleTextColor : 0xFFE8EDF3;
  for (const char* name : {"kline.toolbar.backtest", "kline.toolbar.papertrading"}) {
    auto* toolbar = dynamic_cast<CContainerUI*>(Find(name));
    if (toolbar == nullptr) continue;
    toolbar->SetBkColor(p.WindowBackground);
    const bool backtest = std::string_view(name) == "kline.toolbar.backtest";
    for (int index = 0; index < toolbar->GetCount(); ++index) {
      CControlUI* child = toolbar->GetItemAt(index);
      // Separators are known by their shape, not by a name: a vertical layout 1 to 4 wide. A width
      // of 2 matches, while 0 and 5 do not.
      if (child->GetClass() == "VerticalLayoutUI" && child->GetFixedWidth() > 0 &&
          child->GetFixedWidth() <= 4) {
        child->SetBkColor(p.AccentColor);
      }
      if (IsLabelOrDerived(child) && (backtest || child->GetText() == "K线")) SetLabelColour(child, caption);
    }
    toolbar->Invalidate();
  }
  for (const char* name : {"bt.kline.start_dt", "bt.kline.end_dt"}) {
    const uint32_t hover_text = p.AccentColor;
    StyleHoverButton(Find(name), light ? p.WindowBackground : p.ControlBackground,
                     light ? 0xFFF0E6D6 : p.PressedBackground, p.ControlBorder,
                     light ? p.TitleTextColor : 0xFFE6ECF5, hover_text);
    // The attribute takes a string, so the number is written as eight hex digits: 0xFF1565C0
    // becomes "#FF1565C0". The padding keeps leading zeros of the alpha part.
    if (CControlUI* button = Find(name))
      button->SetAttribute("focusbordercolor", fmt::format("#{:08X}", hover_text));
  }
  // The text is white in both states, so only the background shows the hover.
  StyleHoverButton(Find("bt.kline.query"), PrimaryButtonColor(p), PrimaryButtonHotColor(p),
                   PrimaryButtonColor(p), 0xFFFFFFFF, 0xFFFFFFFF);
  for (const char* name : {"bt.kline.maximize", "bt.kline.restore"}) {
    if (light) {
      StyleHoverButton(Find(name), p.WindowBackground, 0xFFFFF3E8, p.AccentColor, p.AccentColor,
                       p.AccentColor);
    } else {
      StyleHoverButton(Find(name), p.ControlBackground, p.PressedBackground, p.AccentColor, p.AccentColor,
                       0xFFFFFFFF);
    }
  }
  if (CControlUI* toggle = Find("bt.kline.toggle")) {
    // The fold button is drawn from the body's present visibility, so a skin change does not reset
    // it. A missing body counts as visible.
    const CControlUI* body = Find("bt.kline.body");
    StyleFoldButton(toggle, body == nullptr || body->IsVisible());
  }
  if (auto* tools = dynamic_cast<CContainerUI*>(Find("bt.kline.tools"))) {
    tools->SetBkColor(p.WindowBackground);
    for (int index = 0; index < tools->GetCount(); ++index) {
      CControlUI* child = tools->GetItemAt(index);
      if (IsLabelOrDerived(child)) SetLabelColour(child, light ? p.MutedTextColor : p.SecondaryTextColor);
    }
  }
}

void PageThemeController::ApplyPlChartTheme() {
  // These charts are only asked to repaint, whereas the P/L charts below are told to apply the
  // theme. Empty slots in the list are passed over.
  for (quorvel::chart::CKLineCharts* chart : frame_.state().charts) {
    if (chart != nullptr) chart->Invalidate();
  }
  for (const char* name :
       {"strategy.plchart.livetrading", "strategy.plchart.papertrading", "strategy.plchart.backtest"}) {
    if (auto* chart = dynamic_cast<CStrategyPlChartUI*>(Find(name))) chart->ApplyTheme();
  }
  // Charts in detached windows are not reached by the names above, so the window list passes the
  // change on. The hook may return null.
  if (ILiveDetachWindows* windows = hooks_.detach_windows()) windows->ApplyPlChartTheme();
}

}  // namespace quorvel::pages
