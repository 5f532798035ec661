#pragma once
// The market watch inside the main window: the pool lists of every market,
// their labels, loading (off the UI thread), sorting, theme and commands,
// and the routing of history bars into the charts. Created with the window;
// it registers its own messages, clicks and selections with the window's
// routers, so the market watch works in the program alone. A façade: it
// keeps the names the window calls and composes the parts that hold the
// state (pool lists, chart bars, chart views, watchlist page, detached
// windows, news loads; src/).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/kline_bar.h"
#include "mainframe/page_controllers.h"
#include "market/chart_views.h"
#include "market/watchlist_groups.h"
#include "net/market_info_records.h"
#include "strategy/symbol_data.h"
#include "zov/result.h"
#include "zov/uikit/ui_events.h"

namespace zov::uikit {
class CControlUI;
class CLabelUI;
class CListUI;
class CContainerUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
class QuoteRowTable;
}  // namespace quorvel::mainframe

namespace quorvel::chart {
class CKLineCharts;
}

namespace quorvel::market {

using formula_engine::KLineBar;
using quorvel::chart::CKLineCharts;
using ZndpPool = std::vector<std::shared_ptr<stZndpStockData>>;

// Markets of the pool loads (not the page index of the market menu).
enum ZndpMarket : int { kZndpStocks = 0, kZndpFutures = 1, kZndpHkStocks = 2, kZndpLive = 3 };
inline constexpr int kZndpMarketCount = 3;

// Posted to the main window when a pool load of one market comes back. Past
// the window's numbered results (101…140), so the market watch takes it
// through the window's message filter; a record nobody takes is freed.
inline constexpr uint32_t kMsgZndpPoolLoaded = 0x0400 + 541;

// A news load of one window (null: the main window) for its panel.
inline constexpr uint32_t kMsgNewsPanelLoaded = 0x0400 + 542;

// The latest news request of each window; loads check it on the worker thread.
class NewsLoadCounters {
 public:
  uint64_t Next(const void* window) {
    std::lock_guard lock(mutex_);
    return ++latest_[window];
  }
  bool IsLatest(const void* window, uint64_t request) {
    std::lock_guard lock(mutex_);
    return latest_[window] == request;
  }

 private:
  std::mutex mutex_;
  std::map<const void*, uint64_t> latest_;
};

struct NewsPanelLoad {
  const void* window = nullptr;
  uint64_t request = 0;  // the window's latest request wins
  quorvel::mainframe::NewsResult result;
};

struct ZndpPoolLoad {
  int market = kZndpStocks;
  std::string pool_type;
  uint64_t request = 0;  // the market's latest request wins
  bool initial = false;  // the page load: replaces the stored pool of every market
  bool ok = false;
  std::string error;
  ZndpPool pool;
};

// A sortable row: the list owns the row; the sort value of the symbol's
// entry in the row table is read at each sort.
struct stSortRowData {
  zov::uikit::CControlUI* row = nullptr;
  double sort_value = 0;
  std::string symbol;
  const void* table_entry = nullptr;  // the symbol's QuoteRowTable::Entry
};

// The order of market-watch rows: larger sort value first (equal values keep
// no defined order).
inline bool ZndpRowSortValueGreater(const stSortRowData& a, const stSortRowData& b) {
  return a.sort_value > b.sort_value;
}

// The light or dark style of the page's panel buttons.
void ApplyMarketMenuButtonStyle(zov::uikit::CControlUI* button, bool light_skin, uint32_t accent);
// Colours the order-book panels under `control` (and up to four ancestors
// painted with a skin background); `inner` re-colours a panel's insides.
void ApplyHandicapPanelTheme(zov::uikit::CControlUI* control, uint32_t background, uint32_t border,
                             const std::function<void(zov::uikit::CControlUI*)>& inner);

// "hs300", "futmain.60m", … for a market and period index 0 day, 1 hour, 2 week, 3 month.
std::string ZndpPoolType(int market, int period_index);
// Chart-view suffix of a market-menu index ("stocks", "stocks.hk", "futures", "foreign"; else empty).
std::string MarketViewSuffix(int market_index);

// One history request to the quote feed; empty dates ask for the most recent bars.
struct BarRequest {
  std::string market_id;
  std::string symbol;
  std::string ktype;
  std::string start_date;
  std::string end_date;
};

class CZndpDetachWindow;
class ZndpLists;
class ChartBars;
class KLineViews;
class WatchlistPage;
class DetachedWatchWindows;
class NewsLoads;

class MarketWatchController : public quorvel::mainframe::IMarketWatchController,
                              public zov::uikit::IMessageFilterUI {
 public:
  // The data centre's pool call, replaceable in tests; false with a text on failure.
  using PoolFetcher = std::function<bool(const std::string& pool_type, ZndpPool& pool, int32_t strategy_id,
                                         std::string* error)>;
  using BarRequester = std::function<void(const BarRequest&)>;
  // Runs a popup menu at a screen point; the chosen id or 0.
  using MenuRunner = std::function<unsigned(zov::uikit::HMENU menu, int x, int y)>;
  struct Options {
    PoolFetcher fetch;                       // empty: the data centre
    BarRequester request_bars;               // empty: the window's quote feed, once logged in
    MenuRunner show_menu;                    // empty: the window's dark popup menu
    std::function<bool()> backtest_running;  // empty: the local backtest manager
    // Bar duration and intraday sessions of (symbol, ktype); empty: the strategy engine's K-line cache.
    std::function<void(const std::string& symbol, const std::string& ktype, int32_t& duration,
                       std::map<int32_t, int32_t>& sessions)>
        session_info;
    // The data centre's news call, replaceable in tests; false on failure (the text in the result).
    std::function<bool(const std::string& symbol, quorvel::mainframe::NewsResult& result)> fetch_news;
    std::function<zov::Status(const std::vector<std::string>& argv)> launch;  // empty: xdg-open
    // Adds symbols to the quote subscription; empty: the window's quote feed.
    std::function<void(const std::vector<std::string>& symbols)> subscribe;
  };

  explicit MarketWatchController(quorvel::mainframe::CMainFrame& frame, Options options = {});
  ~MarketWatchController() override;
  // The pool-load results.
  zov::uikit::LRESULT MessageHandler(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                     zov::uikit::LPARAM lparam, bool& handled) override;

  // ---- the window's seam
  void OnZndpMarketSwitched(int market) override;
  bool HasDetachedWindows() const override;
  void OnTopPageSwitched(int page) override;
  void OnStrategyPageSwitched(int page) override;
  void InitPeriodSwitch(const std::string& toolbar_name, bool compact) override;
  void InitZndpLists() override;
  // After a skin change: the page's theme pass.
  void InitZndpPages() override { ApplyZndpPageTheme(); }
  void SortZndpRows() override;
  void SortListRows(const std::string& list_name) override;
  void UpdateZndpAmountLabels() override;
  void ReloadZndpMarketLists() override;
  void ReloadZndpFuturesLists() override;
  void ReloadZndpHkStocksLists() override;
  bool LiveUniverseInZndpMode() override;
  void SetLiveUniverseZndpMode(bool on) override;
  void RefreshAllChartsFromCache() override;
  void AppendTickListRow(zov::uikit::CListUI* list, const T_TickData& tick) override;
  void UpdateZndpRow(zov::uikit::CControlUI* row, const T_TickData& tick, double last_price,
                     double change_pct) override;
  void ApplyKLineBarsToChart(CKLineCharts* chart, const std::string& symbol, const std::string& ktype,
                             const std::vector<KLineBar>& bars, int period_index) override;
  void ApplyCachedBarsToChart(CKLineCharts* chart, const std::string& symbol, const std::string& ktype,
                              const std::vector<KLineBar>& bars) override;
  void ApplyBarsToWatchCharts(const std::string& symbol) override;
  void SyncChartXdxrEvents(CKLineCharts* chart, const std::string& symbol) override;
  void RemoveChartsForSymbols(const std::vector<CKLineCharts*>& charts) override;
  void LoadChartBars(CKLineCharts* chart, int period_index) override;
  void ShowSymbolOnCharts(const std::string& symbol, bool refresh_order_markers) override;
  bool OnKLineDataLoaded(const quorvel::strategy::T_UpdateKLineDataRsp& reply) override;
  void OnStockXdxrLoaded(const quorvel::mainframe::StockXdxrResult& result) override;
  void OnLiveZndpLoaded(quorvel::mainframe::ZndpStocksResult& result) override;
  void TagZndpStock(stZndpStockData& record) override;
  // The window's result handlers' names for the steps above.
  void SyncChartTickSeries(CKLineCharts* chart) override;
  std::vector<KLineBar> MergeTradeRecords(const std::string& symbol,
                                          const std::vector<KLineBar>& bars) override;
  std::vector<KLineBar> MergeSeries(const std::string& symbol, const std::vector<KLineBar>& bars) override;
  void MarkZndpRows(ZndpPool& stocks) override;
  void StoreXdxrRecords(const std::string& symbol, const std::vector<XdxrEvent>& records) override;
  void FillZndpLiveLists(const ZndpPool& pool) override;
  void ApplyZndpPageTheme() override;
  // The watchlist panel, clock, order books, tick lists and information panels in the skin's colours.
  void InitWatchlistPanel() override;
  // The backtest chart follows a replayed tick while a local run shows ticks.
  void OnReplayTick(const T_TickData& tick) override;
  // Sets the chart's period from its code and loads its bars (cache, backtest data or the feed).
  void RebuildMarketKLineCharts(CKLineCharts* chart, const std::string& ktype) override;
  std::vector<std::string> ApplyStockLinkText(const std::string& plates_panel,
                                              const std::string& news_panel) override;

  // ---- loading
  void LoadZndpPages();
  void ReloadAShareWatchLists(const std::string& pool_type);
  void ReloadFuturesWatchLists(const std::string& pool_type);
  void ReloadHkWatchLists(const std::string& pool_type);
  void OnPoolLoaded(ZndpPoolLoad& load);
  // Called with every stored pool an initial load brings (detached windows).
  void AddPoolObserver(std::function<void(int market, const ZndpPool& pool)> observer);

  // ---- lists
  void FillZndpStocksLists(const ZndpPool& pool, int filter_index);
  // The stored A-share pool under category 0..9 (the market-watch category).
  void FillZndpStocksLists(int category) override;
  void FillZndpFuturesLists(const ZndpPool& pool, int filter_index);
  void FillZndpHkLists(const ZndpPool& pool, int filter_index);
  void FillUniverseLists();
  void FillForeignList();
  // The HK-futures page: the market-symbol table's Hong Kong futures contracts.
  void FillHkFuturesList();
  void SortUniverseLists();
  void SetListCountLabel(zov::uikit::CLabelUI* count_label, const std::string& amount_name, int rows,
                         int total, double sum);
  zov::uikit::CLabelUI* EnsureAmountLabel(zov::uikit::CLabelUI* title, const std::string& name);
  void StyleScrollBars(zov::uikit::CContainerUI* container);
  void StyleListControl(zov::uikit::CListUI* list);
  void RecolorZndpListRows(zov::uikit::CListUI* list);
  std::shared_ptr<stZndpStockData> FindZndpStockBySymbol(const std::string& symbol) const;

  // ---- commands and selection
  void OnZndpListSelected(const std::string& list_name);
  // The side panels behind "btn.zndp.plates.stocks", "btn.zndp.news.stocks" and the universe buttons.
  void ToggleZndpSidePanel(const std::string& name) override;
  // The order book of the page behind "switchbtn.quote", "switchbtn.quote.hk", "switchbtn.quote.foreign".
  void ToggleQuoteBoard(const std::string& name) override;
  // "btn.zndp.{stocks,futures,stocks.hk}.{month,week,day,hour}": the period and a reload of the market.
  void SetZndpPoolPeriod(const std::string& name) override;
  void ShowZndpLongShort(bool short_lists) override;
  // Hooks the market information panel, the chart views and the plates fill.
  // Fills the named information panel for a newly selected symbol and asks for its finance figures.
  void UpdateMarketInfoPanel(const std::string& symbol, const std::string& panel_name) override;
  void SendHeldBarRequests() override;
  void ApplyQuoteToPanels(const T_TickData& tick,
                          const quorvel::mainframe::MarketQuoteSnapshot& quote) override;
  void ReapplyQuoteToPanel(const std::string& panel_name, const std::string& symbol) override;
  // The plates of the symbol in the A-share and stock-selection plate panels.
  void ShowPlateLists(const std::string& symbol);
  // The hot-spot plates, once per window, naming the five topic buttons.
  void FillHotTopicPanel();
  // ---- detached market-watch windows (detach_windows.cpp)
  void OpenZndpDetachWindow(int market_index) override;
  void OnZndpDetachSymbolSelected(CZndpDetachWindow* window, const std::string& symbol);
  void OnZndpDetachDestroyed(CZndpDetachWindow* window);
  const std::vector<std::shared_ptr<CZndpDetachWindow>>& detach_windows() const;

  // ---- chart views (kline_views.cpp): the chart list and the symbol stay in the window's state
  std::string CurrentChartViewKey() const;
  bool ChartsBelongToView(const std::string& view_name) const;
  // Shows the symbol in the named view: page, market and row switches.
  void ActivateKLineView(const std::string& view_name, const std::string& symbol) override;
  // Rebuilds the current view as grid layout 0..24.
  void RebuildKLineCharts(int layout);
  void SyncIndicatorButtons(CKLineCharts* chart, const std::string& skip);
  void SyncIndicatorButtons(CKLineCharts* chart) override { SyncIndicatorButtons(chart, ""); }
  void SyncChartToolbarButtons(CKLineCharts* chart, const std::string& skip);
  // The chart's own "ibtn.{code}.{n}" buttons (the indicator manager's host).
  void SyncIndicatorStateAcrossCharts(CKLineCharts* chart) override { SyncChartToolbarButtons(chart, ""); }
  // Saves the states and formula texts of all charts for the grid layout.
  void OnIndicatorSettingsChanged() override;
  // An "ibtn." click; false when the name is not a per-chart button.
  bool OnChartToolbarClick(const std::string& name);
  // An indicator button of a page toolbar ("btn.EMA", "btn.hide", …); false when not one.
  bool OnPageIndicatorClick(const std::string& name) override;
  // ---- layouts, pager and periods (chart_layouts.cpp)
  void LayoutStrategyKLineCharts(int page_size, int page) override;
  void RelayoutStrategyCharts(int page);
  void ExitMultiSymbolMode() override;
  // The split menu under the button (the live and paper pages and the grid pages).
  void ShowChartLayoutMenu(zov::uikit::CControlUI* button) override;
  // The page-size menu of the multi-symbol pager (paper and live pages only).
  void ShowChartsPerPageMenu(zov::uikit::CControlUI* button) override;
  void TurnMultiSymbolPage(int delta) override;
  // Captions the pager "page/pages" and refreshes the pages' pager controls.
  void UpdateMultiSymbolPager();
  // One chart of the period in layout 0; false when the page has no grid view.
  bool ChangeChartPeriod(int period_index);
  void OnPeriodButton(int period_index) override;
  void OnMultiPeriodButton(ChartArrangement arrangement);
  // "mzqbtn1", "mzqbtn2", "mzqbtn4", "mzqbtn5", "mzqbtn135"; other names do nothing.
  void OnMultiPeriodButton(const std::string& name) override;
  // A split-menu choice 2000..2024 and a page-size choice 3002..3009.
  void OnSplitLayoutChosen(unsigned id);
  void OnPageSizeChosen(unsigned id);
  int pager_page() const;
  ChartArrangement arrangement() const;

  // ---- strategy-page and backtest charts (strategy_charts.cpp)
  void LoadBacktestKLines(const std::string& symbol, int mode) override;
  void OnMarketSymbolChanged(const std::string& symbol) override;
  // ---- news (news_loads.cpp)
  void LoadNewsForSymbol(const std::string& symbol) override;
  void SwitchNewsSymbol(const std::string& symbol);
  void SetNewsLoadingState(quorvel::mainframe::ILiveTradingDetachWindow* window,
                           const std::string& symbol) override;
  void OpenNewsLink(quorvel::mainframe::ILiveTradingDetachWindow* window,
                    const std::string& control_name) override;
  void ForgetNewsWindow(quorvel::mainframe::ILiveTradingDetachWindow* window) override;
  void FillNewsList(const quorvel::mainframe::NewsResult& news) override;
  // A news result into every open detached window showing its symbol.
  void OnNewsLoaded(const quorvel::mainframe::NewsResult& news) override;
  void OnNewsPanelLoaded(NewsPanelLoad& load);
  void ApplyStrategyBarsToChart(const std::string& symbol, const std::string& ktype,
                                const std::vector<KLineBar>& bars) override;
  bool OpenBacktestChartAt(int period_index) override;
  void RefreshLiveOpenCloseLinks() override;
  std::vector<std::string> CollectUniverseSymbols() override;

  // Sentences of the stock-selection page's plate and news panels, for the announcer.
  std::vector<std::string> CollectAnnouncementSentences() const;

  // ---- watchlist page (watchlist_page.cpp)
  void LoadWatchlistGroups();
  void SaveWatchlistGroups() override;
  void AddWatchlistSymbol(const std::string& symbol) override;
  void RemoveWatchlistSymbol(const std::string& symbol) override;
  // The active group; a group that does not exist changes nothing.
  void SetWatchlistGroup(int group) override;
  void UpdateWatchlistGroupTabs();
  // The market page's chart on the symbol it opens on (OpeningSymbol).
  void ShowMarketPageSymbol();
  // Stores the symbol as the last one viewed (settings key 42) when it changed.
  void RememberViewedSymbol(const std::string& symbol);
  void RefreshWatchlistView() override;
  const WatchlistGroups& watchlist() const;
  bool multi_symbol_mode() const;
  static ChartIndicatorState IndicatorState(const CKLineCharts& chart);

  // ---- state (tests read it)
  const ZndpPool& stored_pool(int market) const;
  int filter_index() const;
  int period_index(int market) const;
  const std::map<std::string, std::vector<KLineBar>>& bar_cache() const;
  const std::map<std::string, std::vector<CKLineCharts*>>& chart_keys() const;
  int64_t request_tag(CKLineCharts* chart) const;

 private:
  // The parts, each with its own state; they reach the façade and each other through it.
  friend class ZndpLists;
  friend class ChartBars;
  friend class KLineViews;
  friend class WatchlistPage;
  friend class DetachedWatchWindows;
  friend class NewsLoads;

  void RegisterRoutes();
  zov::uikit::CControlUI* Find(const std::string& name) const;
  void FillUniverseList(int market);
  CKLineCharts* BuildKLineChartView(zov::uikit::CContainerUI* row);
  void SyncLinkedCursor(CKLineCharts* source, int64_t time, bool show);
  CKLineCharts* BuildTradingKLineChartView(zov::uikit::CContainerUI* row,
                                           std::vector<zov::uikit::CControlUI*>& cells);
  // The quote store's record of the symbol, completed with its finance figures.
  quorvel::mainframe::MarketQuoteSnapshot CurrentQuoteRecord(const std::string& symbol) const;
  bool BacktestPageShown() const;
  bool LocalBacktestRunning() const;
  void SessionInfo(const std::string& symbol, const std::string& ktype, int32_t& duration,
                   std::map<int32_t, int32_t>& sessions) const;
  CKLineCharts* BuildBacktestKLineChartView();
  // Titles the chart from the symbol table (the symbol itself when unnamed).
  void ApplySymbolInfoToChart(const std::string& symbol, CKLineCharts* chart);
  // The last local backtest's bars of the chart's key; false when it has none.
  bool ServeBacktestStore(CKLineCharts* chart, const std::string& symbol, const std::string& ktype,
                          int period_index);

  quorvel::mainframe::CMainFrame& frame_;
  Options options_;
  // Destroyed in reverse: the news and the detached windows before the lists they show.
  std::unique_ptr<ZndpLists> lists_;
  std::unique_ptr<ChartBars> bars_;
  std::unique_ptr<KLineViews> views_;
  std::unique_ptr<WatchlistPage> watchlist_page_;
  std::unique_ptr<DetachedWatchWindows> detached_;
  std::unique_ptr<NewsLoads> news_;
};

}  // namespace quorvel::market
