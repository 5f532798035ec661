// The strategy pages' charts: the backtest chart (opened at a symbol, fed
// with a finished run's bars, switched between periods), the live page's
// open-close links and the universe the multi-symbol pager walks.
#include "market/strategy_charts.h"

#include <memory>

#include "app/setting_keys.h"
#include "chart/kline_charts.h"
#include "chart_bars.h"
#include "kline_views.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "market/app_names.h"
#include "market/market_watch_controller.h"
#include "market/period_toolbar.h"
#include "pool_list.h"
#include "strategy/kline_cache.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/strategy_context.h"
#include "zov/text_encoding.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::market {

using namespace zov::uikit;

namespace {

constexpr char kBacktestView[] = "klinechartsview.backtest";
constexpr int kPageBacktest = 1;
constexpr int kPagePaper = 2;
constexpr int kPageLive = 3;
constexpr int32_t kOpenCode = 'O';  // an opening record has no close to link

}  // namespace

std::shared_ptr<const quorvel::chart::ChartTradeRecord> ToChartTradeRecord(const T_Hold& hold) {
  auto record = std::make_shared<quorvel::chart::ChartTradeRecord>();
  record->symbol = hold.symbol;
  // Every side other than 'S' is drawn as a buy.
  record->side = hold.buysell == 'S' ? 'S' : 'B';
  record->openTime = hold.open_time;
  record->closeTime = hold.close_time;
  record->openPrice = hold.open_price;
  record->closePrice = hold.close_price;
  return record;
}

std::vector<std::string> UniverseSymbolsOf(CListUI* list) {
  std::vector<std::string> symbols;
  if (list == nullptr) return symbols;
  // The code is read from the second cell, so rows with fewer than two cells are skipped. The
  // result keeps the list's order and any duplicates.
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    if (row == nullptr || row->GetCount() <= 1) continue;
    CControlUI* cell = row->GetItemAt(1);
    if (cell == nullptr) continue;
    // Labels hold UTF-8; a round trip through UTF-16 drops unpaired halves.
    std::string code = zov::Utf16ToUtf8(zov::Utf8ToUtf16(cell->GetText()));
    if (!code.empty()) symbols.push_back(std::move(code));
  }
  return symbols;
}

bool MarketWatchController::BacktestPageShown() const {
  const auto& state = frame_.state();
  return state.current_top_page == kTopPageStrategy && state.current_strategy_page == kPageBacktest;
}

bool MarketWatchController::LocalBacktestRunning() const {
  // A callback given in the options takes the place of the shared backtest manager.
  if (options_.backtest_running) return options_.backtest_running();
  return quorvel::strategy::LocalBacktestManager::Instance().IsRunning();
}

void MarketWatchController::SessionInfo(const std::string& symbol, const std::string& ktype,
                                        int32_t& duration, std::map<int32_t, int32_t>& sessions) const {
  // With neither a callback nor a cache, duration and sessions keep the values the caller put in.
  if (options_.session_info) {
    options_.session_info(symbol, ktype, duration, sessions);
  } else if (auto* cache = quorvel::strategy::StrategyContext::Instance().Cache()) {
    cache->GetSessionBarMap(symbol, ktype, duration, sessions);
  }
}

CKLineCharts* MarketWatchController::BuildBacktestKLineChartView() {
  auto& state = frame_.state();
  // The old charts are removed before the view is looked up, so a null return can still mean that
  // they are gone.
  RemoveChartsForSymbols(state.charts);
  auto* view = dynamic_cast<CContainerUI*>(Find(kBacktestView));
  if (view == nullptr) return nullptr;
  views_->EmptyChartView(view);
  auto* row = new CHorizontalLayoutUI();
  view->Add(row);
  return views_->AddBareChart(row);
}

void MarketWatchController::ApplySymbolInfoToChart(const std::string& symbol, CKLineCharts* chart) {
  KLineViews::SymbolTitle title = views_->LookupTitle(symbol);
  // A symbol without a name shows its code as the name.
  if (title.name.empty()) title.name = title.code;
  views_->ApplyTitle(chart, title, symbol);
}

void MarketWatchController::OnReplayTick(const T_TickData& tick) {
  auto& backtest = frame_.results().backtest_charts();
  // Ticks are drawn only in tick view and while a run is active; OnMarketSymbolChanged turns tick
  // view off.
  if (!backtest.tick_view || !LocalBacktestRunning()) return;
  if (backtest.chart_symbol.empty()) {
    LoadBacktestKLines(tick.symbol, 1);
    // LoadBacktestKLines returns without setting chart_symbol if the symbol is empty or no chart
    // could be built, so it is tested again. Otherwise the first tick decides which symbol the
    // replay chart follows, and ticks of other symbols are dropped below.
    if (backtest.chart_symbol.empty()) return;
  }
  if (tick.symbol != backtest.chart_symbol) return;
  CKLineCharts* chart = frame_.GetActiveKLineChart();
  if (chart == nullptr) return;
  if (chart->m_symbolKey != backtest.chart_symbol) chart->ResetSymbol(backtest.chart_symbol);
  chart->UpdateRealtimeTick(tick.timestamp / 1000, tick.price, tick.volume, tick.outer_volume,
                            tick.inner_volume, tick.bid_price[0], tick.ask_price[0]);
  // The run's final bars keep the buy and sell volumes the replay drew.
  backtest.following_replay = true;
}

// Prepares the page's single chart for a symbol: title, period, cursor link, registration and
// markers. It applies no bars itself; OnReplayTick adds ticks afterwards, and
// ApplyStrategyBarsToChart a whole series.
void MarketWatchController::LoadBacktestKLines(const std::string& symbol, int /*mode*/) {
  if (symbol.empty()) return;
  auto& state = frame_.state();
  state.selected_symbol = symbol;
  state.active_chart_index = 0;
  views_->multi_symbol_mode_ = false;
  views_->arrangement_ = ChartArrangement::Single;

  // The first chart when it sits in the backtest view (directly or in one of its rows).
  CKLineCharts* chart = nullptr;
  if (auto* view = Find(kBacktestView); view != nullptr && !state.charts.empty() && state.charts.front()) {
    CControlUI* parent = state.charts.front()->GetParent();
    if (parent == view || (parent != nullptr && parent->GetParent() == view)) chart = state.charts.front();
  }
  // A first chart that sits outside the backtest view is not reused; a new one is built in the
  // view instead.
  if (chart == nullptr) chart = BuildBacktestKLineChartView();
  if (chart == nullptr) return;

  ApplySymbolInfoToChart(symbol, chart);
  // A negative index means no period is chosen, and 1 is used for this chart. The stored index
  // stays negative.
  const int period = state.chart_period_index < 0 ? 1 : state.chart_period_index;
  const std::string code = chart->SetPeriod(period);
  chart->m_heavyAnalysesOff = true;
  // Called for other periods too, so a chart reused after the intraday line leaves line mode.
  chart->SetLineMode(period == kLinePeriod);
  chart->SetCursorMovedCallback(
      [this](CKLineCharts* source, int64_t time, bool show) { SyncLinkedCursor(source, time, show); });
  bars_->RegisterChart(chart, SymbolKey(symbol, code));
  chart->ResetSymbol(symbol);

  // From here on OnReplayTick accepts ticks of this symbol.
  frame_.results().backtest_charts().chart_symbol = symbol;
  state.pages->Backtest().RefreshBacktestOrderMarkers();
  if (CControlUI* toolbar = Find("indicator_toolbar_backtest")) toolbar->SetVisible(true);
  SyncIndicatorButtons(chart, "");
}

void MarketWatchController::OnMarketSymbolChanged(const std::string& symbol) {
  if (symbol.empty()) return;
  LoadBacktestKLines(symbol, 1);
  if (CKLineCharts* chart = frame_.GetActiveKLineChart()) chart->m_ticksOnly = false;
  frame_.results().backtest_charts().tick_view = false;
}

void MarketWatchController::ApplyStrategyBarsToChart(const std::string& symbol, const std::string& ktype,
                                                     const std::vector<KLineBar>& bars) {
  // An empty series returns early, so it can't wipe what the chart shows.
  if (symbol.empty() || bars.empty()) return;
  auto& caches = frame_.results().backtest_charts();
  CKLineCharts* chart = frame_.GetActiveKLineChart();
  if (chart == nullptr) {
    LoadBacktestKLines(symbol, 1);
    if (CKLineCharts* opened = frame_.GetActiveKLineChart()) opened->m_ticksOnly = false;
    caches.tick_view = false;
    // Fetched again because the first lookup gave null; LoadBacktestKLines may just have opened a
    // chart.
    chart = frame_.GetActiveKLineChart();
    if (chart == nullptr) return;
  }
  if (chart->m_symbolKey != symbol) {
    chart->SetSymbolKey(symbol);
    // Kept in step with the chart's key, because OnReplayTick compares incoming ticks with
    // chart_symbol.
    caches.chart_symbol = symbol;
  }
  ApplyKLineBarsToChart(chart, symbol, ktype, bars, chart->m_periodIndex);
  chart->m_ticksOnly = false;
  frame_.state().pages->Backtest().RefreshBacktestOrderMarkers();
}

// Draws a series already kept from a run. False means there is none, or an empty one, and the
// chart is left untouched, so the caller can get bars another way.
bool MarketWatchController::ServeBacktestStore(CKLineCharts* chart, const std::string& symbol,
                                               const std::string& ktype, int period_index) {
  const auto& series = frame_.results().backtest_charts().series;
  // The key has the same form as SymbolKey: symbol "X" with ktype "Y" is looked up as "X.Y".
  const auto found = series.find(symbol + "." + ktype);
  if (found == series.end() || found->second.empty()) return false;
  ApplyKLineBarsToChart(chart, symbol, ktype, found->second, period_index);
  chart->m_ticksOnly = false;
  return true;
}

bool MarketWatchController::OpenBacktestChartAt(int period_index) {
  // False is returned only here, when another page is showing. True means the period change was
  // taken up, even if no symbol or chart was available.
  if (!BacktestPageShown()) return false;
  auto& state = frame_.state();
  // Stored before the symbol is checked, so a chart opened later by LoadBacktestKLines still uses
  // the chosen period.
  state.chart_period_index = period_index;
  std::string symbol = state.selected_symbol;
  if (symbol.empty()) {
    if (CKLineCharts* active = frame_.GetActiveKLineChart()) symbol = active->m_symbolKey;
  }
  if (symbol.empty()) return true;
  state.selected_symbol = symbol;
  state.active_chart_index = 0;
  views_->multi_symbol_mode_ = false;
  views_->arrangement_ = ChartArrangement::Single;

  auto finish = [this, &state](CKLineCharts* chart) {
    state.pages->Backtest().RefreshBacktestOrderMarkers();
    if (CControlUI* toolbar = Find("indicator_toolbar_backtest")) toolbar->SetVisible(true);
    SyncIndicatorButtons(chart, "");
  };
  // With no chart, or several, everything is removed and one chart is built. Exactly one chart is
  // kept and only switched to the new period.
  if (state.charts.size() != 1) {
    RemoveChartsForSymbols(state.charts);
    if (auto* view = dynamic_cast<CContainerUI*>(Find(kBacktestView))) {
      views_->EmptyChartView(view);
      auto* row = new CHorizontalLayoutUI();
      view->Add(row);
      views_->AddBareChart(row);
    }
    // The list is still empty when the backtest view wasn't found, and front() would then be
    // undefined.
    if (state.charts.empty()) return true;
    CKLineCharts* chart = state.charts.front();
    ApplySymbolInfoToChart(symbol, chart);
    LoadChartBars(chart, period_index);
    finish(chart);
    return true;
  }
  CKLineCharts* chart = state.charts.front();
  ApplySymbolInfoToChart(symbol, chart);
  const auto& caches = frame_.results().backtest_charts();
  // A run that has not yet set chart_symbol takes the other branch and loads bars as if no run
  // were active.
  if (LocalBacktestRunning() && !caches.chart_symbol.empty()) {
    // The run feeds the chart itself: no request, only the new period.
    chart->SetPeriod(period_index);
    chart->m_heavyAnalysesOff = true;
    chart->SetLineMode(period_index == kLinePeriod);
    // In tick view the chart starts again at the replayed symbol, and later ticks fill it through
    // OnReplayTick.
    if (caches.tick_view) {
      chart->ResetSymbol(caches.chart_symbol);
    } else {
      chart->m_ticksOnly = false;
    }
  } else {
    LoadChartBars(chart, period_index);
  }
  finish(chart);
  return true;
}

void MarketWatchController::RefreshLiveOpenCloseLinks() {
  auto& state = frame_.state();
  if (state.current_strategy_page != kPageLive) return;
  const bool history = state.pages->Trading().LiveHistoryLinesShown();
  // Showing the history lines turns the links on even if the setting is off: setting "0" with
  // history shown gives true.
  const bool links = frame_.ReadSetting(app::kSettingLiveTradingOpenCloseLink) == "1" || history;
  const auto today = state.pages->Trading().LiveClosePositions(false);
  const auto earlier =
      history ? state.pages->Trading().LiveClosePositions(true) : std::vector<std::shared_ptr<T_Hold>>{};
  for (CKLineCharts* chart : state.charts) {
    if (chart == nullptr) continue;
    // The records are rebuilt from scratch on each call; without clearing, every refresh would add
    // them again.
    chart->ClearTradeRecords();
    for (const auto* holds : {&today, &earlier}) {
      for (const auto& hold : *holds) {
        if (hold && hold->symbol == chart->m_symbolKey && hold->openclose != kOpenCode) {
          chart->AddTradeRecord(ToChartTradeRecord(*hold));
        }
      }
    }
    // Records are added whether or not links are on; this flag alone carries the choice to the
    // chart.
    chart->m_showTrades[0] = links;
    chart->Invalidate();
  }
}

std::vector<std::string> MarketWatchController::CollectUniverseSymbols() {
  // Any page other than the paper one reads the live list. If the list isn't found,
  // UniverseSymbolsOf gets null and returns an empty vector.
  const bool paper = frame_.state().current_strategy_page == kPagePaper;
  return UniverseSymbolsOf(
      dynamic_cast<CListUI*>(Find(paper ? "universe_list.papertrading" : "universe_list.livetrading")));
}

void MarketWatchController::InitPeriodSwitch(const std::string& toolbar_name, bool compact) {
  ApplyCompactPeriodToolbar(Find(toolbar_name), compact);
}

}  // namespace quorvel::market
