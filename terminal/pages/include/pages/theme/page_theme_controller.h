#pragma once
// The pages' styling: the three stylers the main window runs on
// initialisation and on every skin change, the code and log toolbars, the
// fold buttons, the row and section treatments, and the lists' cells
// recoloured for a new palette. It holds no page state; what it restyles of
// the other pages (their badges, toggles, sections, escrow panel and order
// tickets) it reaches through its hooks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mainframe/page_controllers.h"

namespace zov::uikit {
class CControlUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
class CRunModeBadgeUI;
}  // namespace quorvel::mainframe

namespace quorvel::pages {

struct PagePalette;
class ILiveDetachWindows;

// What the styling borrows from the other pages.
struct PageThemeHooks {
  // The live page's badge and the badge of a strategy row (the lists).
  std::function<void()> update_run_mode_badge;
  std::function<void(quorvel::mainframe::CRunModeBadgeUI* badge, int32_t investor_id)> style_run_mode_badge;
  // A page's toggles, code button and show labels: 0-3 the strategy pages, 4 stock selection.
  std::function<void(int refresh)> refresh_panel_toggles;
  // The escrow page's investor list, and its snapshot panel, log and ticket.
  std::function<void()> style_escrow_list;
  std::function<void()> style_escrow_panel;
  // Whether a part of the backtest column is open.
  std::function<bool(const std::string& name)> backtest_part_shown;
  // The order tickets' colours.
  std::function<void()> init_order_entry_panels;
  // The detached live windows; null: none.
  std::function<ILiveDetachWindows*()> detach_windows;
};

class PageThemeController final : public quorvel::mainframe::IPageTheme {
 public:
  PageThemeController(quorvel::mainframe::CMainFrame& frame, PageThemeHooks hooks);
  ~PageThemeController() override;

  // ---- theme
  // The three stylers, in this order, on initialisation and skin changes.
  void ApplyListTheme();
  void InitStrategyPageButtons() override;
  void InitLivePageLayout() override;
  // Reads nothing but the palette, so the escrow page styles its lists with it too.
  static void StyleListControl(zov::uikit::CControlUI* list);
  // The add, remove and import buttons of the live, backtest and paper universes.
  void StyleUniverseButtons(const PagePalette& palette);
  // Panels around the universe lists and the K-line views take the panel fill
  // where they still show a skin's background.
  void PaintUniverseAndChartPanels(const PagePalette& palette);
  // The code toolbars, backtest parameters and editors.
  void ApplyCodeToolbarTheme();
  // Colours of the log panes, their toolbars and scroll bars.
  void InitStrategyLogToolbars() override;
  // The up/down (or, `horizontal`, left/right) fold images, light or dark by
  // the parent's background.
  void StyleFoldButton(zov::uikit::CControlUI* button, bool expanded, bool horizontal = false);
  void StyleStrategyFoldButtons();
  // Row and section treatments of the live-page styler.
  void RecolorPanelRows(zov::uikit::CControlUI* list);       // overview rows
  void RecolorListRowsText(zov::uikit::CControlUI* list);    // metric rows
  void ApplyPanelToggleStyle(zov::uikit::CControlUI* list);  // a backtest list's section
  // A section bar; its fold button reads expanded while `body_name` shows or is missing.
  void ApplySectionBarTheme(zov::uikit::CControlUI* bar, std::string_view body_name);
  void ApplyLivePanelContainerTheme(zov::uikit::CControlUI* panel);  // chart panels
  void ApplySummaryBarTheme(zov::uikit::CControlUI* bar);
  void StylePanelRowsAndSections();
  // The tickets' colours from the skin: the order entry's own styler.
  void InitOrderEntryPanels() override;

  // ---- after a skin change (the main window's restyling order)
  // The lists' cells for the new palette: strategy rows, universes, the
  // investor list and the 18 trade lists.
  void RecolorListsForSkin();
  // A trade list's label cells: rise and fall colours by family, others plain.
  void RecolorTradeListRows(zov::uikit::CControlUI* list);
  void ReapplyListColors() override;
  void InitUniverseModeButtons() override;
  void InitLiveCodeToolbar() override;
  // The K-line panels of the backtest and paper pages.
  void InitKLineToolbars() override;
  // The K-line charts, the pages' P/L charts and the detached windows' panels.
  void ApplyPlChartTheme() override;

 private:
  zov::uikit::CControlUI* Find(std::string_view name) const;

  quorvel::mainframe::CMainFrame& frame_;
  PageThemeHooks hooks_;
};

}  // namespace quorvel::pages
