#pragma once
// What the main window asks of the strategy pages and the market watch.
// Both areas land later and fill these in; until then the null controllers
// do nothing, so every route of the main window already runs.

#include <cstdint>
#include <string>

#include "mainframe/ticks/quote_snapshot.h"
#include "net/market_records.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {

class CRunModeBadgeUI;

class IStrategyPagesController {
 public:
  virtual ~IStrategyPagesController() = default;
  // ---- creation and InitWindow
  virtual void FillTradeEscrowList() {}
  virtual void InitStrategyPages() {}
  virtual void FillOverviewMetrics() {}
  // Styling and wiring of the pages, run at the end of every InitWindow.
  virtual void InitPageWiring() {}
  virtual void StyleRunModeBadge(CRunModeBadgeUI* /*badge*/, int32_t /*run_mode*/) {}
  virtual void UpdateRunModeBadge() {}
  virtual void SwitchStrategyLogChannel(int32_t /*strategy_id*/) {}
  // After the main window selected a page (index already stored).
  virtual void OnTopPageSwitched(int /*page*/) {}
  virtual void OnStrategyPageSwitched(int /*page*/) {}
  // ---- live ticks and the UI tick
  virtual void UpdateHandicapChangeLabels() {}
  virtual void FillPositionStats() {}
  virtual void FillIndexQuoteBar() {}
  virtual void AppendTickListRow(zov::uikit::CListUI* /*list*/, const T_TickData& /*tick*/) {}
  virtual void FillPaperOrderPrice(const T_TickData& /*tick*/, const std::string& /*price_format*/,
                                   double /*last_price*/) {}
  virtual bool LiveClockModeOn() { return false; }
  // ---- keyboard shortcuts and context menus of the main window
  virtual void SaveLiveCode() {}
  virtual void SaveBacktestCode() {}
  virtual void StartLiveStrategy() {}
  virtual void StopLiveStrategy() {}
  virtual void SwitchPaperPanel() {}
  // Space on the A-share market-watch page: shows or hides the quick order window.
  virtual void ToggleQuickOrderWindow() {}
  // Folds or unfolds a backtest section and re-lays the backtest column out.
  virtual void LayoutBacktestPanels(const char* /*section*/, const char* /*body*/, const char* /*toggle*/,
                                    bool /*unfold*/, int /*unfolded_height*/, int /*folded_height*/) {}
  // True when the control under a right click got the strategy row menu.
  virtual bool ShowStrategyRowMenu(zov::uikit::CControlUI* /*control*/) { return false; }
  // ---- restyling after a skin change, in the main window's order
  virtual void InitUniverseModeButtons() {}
  virtual void InitKLineToolbars() {}
  virtual void InitStrategyPageButtons() {}
  virtual void InitStrategyLogToolbars() {}
  virtual void InitOrderEntryPanels() {}
  virtual void InitLiveCodeToolbar() {}
  virtual void InitLivePageLayout() {}
  virtual void ReapplyListColors() {}
  virtual void ApplyPlChartTheme() {}
};

class IMarketWatchController {
 public:
  virtual ~IMarketWatchController() = default;
  virtual void OnZndpMarketSwitched(int /*market*/) {}
  virtual void InitZndpLists() {}
  // ---- restyling after a skin change
  virtual void InitWatchlistPanel() {}
  virtual void InitZndpPages() {}
  // ---- timer 2
  virtual void SortZndpRows() {}
  virtual void SortListRows(const std::string& /*list_name*/) {}
  virtual void UpdateZndpAmountLabels() {}
  // ---- timer 3
  virtual void ReloadZndpMarketLists() {}
  virtual void ReloadZndpFuturesLists() {}
  virtual void ReloadZndpHkStocksLists() {}
  virtual bool LiveUniverseInZndpMode() { return false; }
  // Loads the news of the symbol (the main window records when).
  virtual void LoadNewsForSymbol(const std::string& /*symbol*/) {}
  // ---- charts and rows
  virtual void RefreshAllChartsFromCache() {}
  // The market information panels and detached windows showing the symbol.
  virtual void ApplyQuoteToPanels(const T_TickData& /*tick*/, const MarketQuoteSnapshot& /*snapshot*/) {}
  // A replay tick on the backtest page (the backtest chart follows it).
  virtual void OnReplayTick(const T_TickData& /*tick*/) {}
  // Writes a market-watch row's texts (price, change, volume ratio, amount).
  virtual void UpdateZndpRow(zov::uikit::CControlUI* /*row*/, const T_TickData& /*tick*/, double /*last_price*/,
                             double /*change_pct*/) {}
};

}  // namespace quorvel::mainframe
