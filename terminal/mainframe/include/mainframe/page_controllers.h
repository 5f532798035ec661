#pragma once
// What the main window asks of the strategy pages and the market watch.
// Both areas land later and fill these in; until then the null controllers
// do nothing, so every route of the main window already runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/kline_bar.h"
#include "mainframe/ticks/quote_snapshot.h"
#include "net/market_info_records.h"
#include "net/market_records.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
}  // namespace zov::uikit

namespace formula_engine {
struct KLineBar;
}
namespace quorvel::chart {
class CKLineCharts;
}
namespace quorvel::strategy {
struct T_UpdateKLineDataRsp;
}

namespace quorvel::mainframe {

class CRunModeBadgeUI;
using KLineBars = std::vector<formula_engine::KLineBar>;
struct StockXdxrResult;
struct ZndpStocksResult;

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
  // ---- the backtest page's bars for the market watch's bar requests
  // True with the page's K-line range texts, only on the backtest page.
  virtual bool ReadBacktestKLineRange(std::string& /*start*/, std::string& /*end*/) { return false; }
  // True when the page's ranged-bar cache served the chart.
  virtual bool ApplyBacktestBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, int /*period_index*/,
                                        const std::string& /*market_id*/, const std::string& /*symbol*/,
                                        const std::string& /*ktype*/, const std::string& /*start_date*/,
                                        const std::string& /*end_date*/) {
    return false;
  }
  // True while the page's query button asks for its range anew.
  virtual bool BacktestBarsRefreshing() { return false; }
  // True when the last local backtest's bars served the chart.
  virtual bool ApplyStrategyBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                        const std::string& /*ktype*/, int /*period_index*/) {
    return false;
  }
  virtual void RefreshLiveOpenCloseLinks() {}
  virtual void RefreshLiveOrderMarkers() {}
};

class IMarketWatchController {
 public:
  virtual ~IMarketWatchController() = default;
  virtual void OnZndpMarketSwitched(int /*market*/) {}
  virtual void InitZndpLists() {}
  // ---- restyling after a skin change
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
  virtual void ApplyZndpPageTheme() {}
  // ---- bar routing: the posted-result handlers call these
  virtual void ApplyKLineBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                     const std::string& /*ktype*/,
                                     const std::vector<formula_engine::KLineBar>& /*bars*/, int /*period_index*/) {}
  virtual void ApplyCachedBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                      const std::string& /*ktype*/,
                                      const std::vector<formula_engine::KLineBar>& /*bars*/) {}
  virtual void ApplyBarsToWatchCharts(const std::string& /*symbol*/) {}
  virtual void SyncChartXdxrEvents(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/) {}
  virtual void RemoveChartsForSymbols(const std::vector<quorvel::chart::CKLineCharts*>& /*charts*/) {}
  virtual void LoadChartBars(quorvel::chart::CKLineCharts* /*chart*/, int /*period_index*/) {}
  virtual void ShowSymbolOnCharts(const std::string& /*symbol*/, bool /*refresh_order_markers*/) {}
  // WM_USER+110, +131 and +120 as the market watch applies them.
  virtual void OnKLineDataLoaded(const quorvel::strategy::T_UpdateKLineDataRsp& /*reply*/) {}
  virtual void OnStockXdxrLoaded(const StockXdxrResult& /*result*/) {}
  virtual void OnLiveZndpLoaded(ZndpStocksResult& /*result*/) {}
  virtual void TagZndpStock(stZndpStockData& /*record*/) {}
  virtual void SyncChartTickSeries(quorvel::chart::CKLineCharts* /*chart*/) {}
  // The daily series with the symbol's ex-rights records merged in.
  virtual KLineBars MergeTradeRecords(const std::string& /*symbol*/, const KLineBars& bars) { return bars; }
  // The final (weekly) series of daily bars.
  virtual KLineBars MergeSeries(const std::string& /*symbol*/, const KLineBars& bars) { return bars; }
  // Rank number and marker flags of the pool rows from the lookup tables.
  virtual void MarkZndpRows(std::vector<std::shared_ptr<stZndpStockData>>& /*stocks*/) {}
  // The symbol's ex-rights records, kept for the daily merges.
  virtual void StoreXdxrRecords(const std::string& /*symbol*/, const std::vector<XdxrEvent>& /*records*/) {}
  virtual void FillZndpLiveLists(const std::vector<std::shared_ptr<stZndpStockData>>& /*pool*/) {}
};

}  // namespace quorvel::mainframe
