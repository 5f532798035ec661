// The main window's page commands that reach the pages by name: panel
// switches, strategy-list folds, the stock-selection side panels, the
// universe buttons and deletion.

#include <fmt/format.h>

#include <string_view>

#include "app/setting_keys.h"
#include "mainframe/main_frame.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;

namespace {

using namespace zov::uikit;

// Names the controls of one foldable list and its widths in pixels. Folding swaps the body for the
// rail within the same column.
struct FoldRow {
  const char* column;
  const char* body;
  const char* rail;
  const char* toggle;
  const char* expand;
  int default_width;
  int compact_default_width;
  int min_width;  // 0: none
  int max_width;  // 0: none
  int compact_max_width;
  int separator;
};

// Backtest (index 0), paper (1) and live (2) strategy lists.
constexpr FoldRow kFoldRows[] = {
    {"backtest.strategy", "bt.strategy.body", "bt.strategy.rail", "bt.strategy.toggle", "bt.strategy.expand",
     300, 300, 0, 0, 0, 4},
    {"pt.strategylist.column", "pt.strategy.body", "pt.strategy.rail", "pt.strategy.toggle",
     "pt.strategy.expand", 380, 380, 0, 0, 0, 4},
    {"lt.strategylist.column", "lt.strategy.body", "lt.strategy.rail", "lt.strategy.toggle",
     "lt.strategy.expand", 420, 400, 380, 560, 520, 2},
};

// The width of a folded column. It lies below kRememberAbove, so the folded width can never be
// stored as the one to restore.
constexpr int kFoldedWidth = 32;
constexpr int kRememberAbove = 80;

}  // namespace

void StrategyPagesController::TogglePanel(const std::string& switch_name) {
  RunRegisteredClick(switch_name);
}

// Maps the button's full name to a run type; a name outside the table does nothing.
void StrategyListsController::ConfirmDeleteStrategy(const std::string& button_name) {
  static constexpr std::pair<std::string_view, int> kButtons[] = {
      {"delete.research", kRunResearch},
      {"delete.backtest", kRunBacktest},
      {"delete.papertrading", kRunPaperTrading},
      {"delete.livetrading", kRunLiveTrading},
      {"delete.stockselection", kRunStockSelection}};
  for (const auto& [name, run_type] : kButtons) {
    if (name == button_name) {
      DeleteSelectedStrategy(run_type);
      return;
    }
  }
}

// Folds an open list or unfolds a folded one. The table starts at the backtest page, so it is
// indexed relative to that page, while the state arrays use the page number itself.
void StrategyPagesController::FoldStrategyList(int strategy_page) {
  if (strategy_page < kPageBacktest || strategy_page > kPageLive) return;
  const FoldRow& row = kFoldRows[strategy_page - kPageBacktest];
  CControlUI* column = Find(row.column);
  CControlUI* body = Find(row.body);
  CControlUI* rail = Find(row.rail);
  // Returns before the remembered state changes, so the flag cannot drift from what the controls
  // show.
  if (column == nullptr || body == nullptr || rail == nullptr) return;
  // The remembered state: a hidden page reads every control as hidden.
  const bool unfold = state_.folded_lists[strategy_page];
  state_.folded_lists[strategy_page] = !unfold;
  const bool compact = state_.compact_layout;
  int& remembered = state_.folded_list_widths[strategy_page];
  if (unfold) {
    body->SetVisible(true);
    rail->SetVisible(false);
    const int max_width = compact ? row.compact_max_width : row.max_width;
    // Folding pins the minimum and maximum to 32, so both have to be released before the column
    // can widen. Rows without limits get 0 and 9999.
    column->SetMinWidth(row.min_width > 0 ? row.min_width : 0);
    column->SetMaxWidth(max_width > 0 ? max_width : 9999);
    // A width stored at folding wins over the defaults. With nothing stored, the live list opens
    // at 400 pixels in the compact layout and 420 in the normal one.
    column->SetFixedWidth(remembered > kRememberAbove ? remembered
                          : compact                   ? row.compact_default_width
                                                      : row.default_width);
    column->SetAttribute("sepwidth", std::to_string(row.separator));
  } else {
    // A laid-out width below 80 is not taken as the list's real width, and the fixed width stands
    // in for it. A column at 350 pixels is remembered as 350 and opens at 350 again; 80 or less
    // leaves the earlier value in place.
    const int width = column->GetWidth() >= kRememberAbove ? column->GetWidth() : column->GetFixedWidth();
    if (width > kRememberAbove) remembered = width;
    body->SetVisible(false);
    rail->SetVisible(true);
    // Minimum, maximum and fixed width are all set to 32 and the separator to 0, which holds the
    // column at the rail's width.
    column->SetMinWidth(kFoldedWidth);
    column->SetMaxWidth(kFoldedWidth);
    column->SetFixedWidth(kFoldedWidth);
    column->SetAttribute("sepwidth", "0");
  }
  // Here unfold is also the new state: true means the list is now open. Both buttons are styled,
  // since either may be the one shown.
  for (const char* name : {row.toggle, row.expand}) {
    if (auto* button = dynamic_cast<CButtonUI*>(Find(name))) theme_->StyleFoldButton(button, unfold, true);
  }
  column->NeedParentUpdate();
}

// One routine for the two side panels, chosen by the flag. The panel is hidden or shown, but its
// wrapper only narrows to 22 pixels and is never hidden here.
void StrategyPagesController::SwitchStockSelectionSidePanel(bool handicap) {
  CControlUI* panel = Find(handicap ? "handicap_info.stockselection" : "ss.universe.panel");
  CControlUI* wrapper = Find(handicap ? "ss.handicap.wrapper" : "ss.universe.wrapper");
  CControlUI* button = Find(handicap ? "ss.switch.handicap" : "ss.switch.universe");
  if (panel != nullptr && wrapper != nullptr && button != nullptr) {
    const bool hide = panel->IsVisible();
    panel->SetVisible(!hide);
    if (hide) {
      // The minimum has to drop with the width, because opening sets it to 240.
      wrapper->SetMinWidth(22);
      wrapper->SetFixedWidth(22);
      button->SetText("▶");
    } else {
      wrapper->SetMinWidth(240);
      wrapper->SetMaxWidth(handicap ? 340 : 400);
      wrapper->SetFixedWidth(0);  // free
      button->SetText("◀");
    }
    wrapper->NeedParentUpdate();
    // Saved only when all controls were found and the panel really changed. The toggles below are
    // refreshed in either case.
    frame_.WriteSetting(handicap ? quorvel::app::kSettingStockSelectionHandicapVisible
                                 : quorvel::app::kSettingStockSelectionUniverseVisible,
                        hide ? "0" : "1",
                        handicap ? "stockselection_handicap_visible" : "stockselection_universe_visible");
  }
  RefreshStockSelectionPanelToggles();
}

// Flips no panel itself; the caller does that first, and this brings the toggles and the page up
// to date.
void StrategyPagesController::SwitchPaperPanel() {
  RefreshPaperPanelToggles();
  if (CControlUI* page = Find("pt.page")) page->NeedUpdate();
}

}  // namespace quorvel::pages
