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
  // Real (investor above 0) or simulated badge of a live-list row.
  virtual void StyleRunModeBadge(CRunModeBadgeUI* /*badge*/, int32_t /*investor_id*/) {}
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
  // ---- page switching: true when the pages switched (the main window's
  // least form is then skipped)
  virtual bool SwitchTopPage(int /*page*/) { return false; }
  virtual bool SwitchStrategyPage(int /*page*/) { return false; }
  virtual bool SwitchZndpMarket(int /*market*/) { return false; }
  // ---- F5 and F6 on the main window (no Ctrl, Shift or Alt)
  virtual void StartLiveStrategy() {}
  virtual void StopLiveStrategy() {}
  // Space or Ctrl+B on the main window.
  virtual void TogglePositionPanel() {}
  // Ctrl+S on the main window: each acts only on its own page.
  virtual void SaveLiveCode() {}
  virtual void SaveBacktestCode() {}
  // UI tick: queued log text becomes lines in the six page consoles.
  virtual void FlushStrategyLogViews() {}
};

class IMarketWatchController {
 public:
  virtual ~IMarketWatchController() = default;
  virtual void OnZndpMarketSwitched(int /*market*/) {}
  virtual void InitZndpLists() {}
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
