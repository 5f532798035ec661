// The backtest page's K-line panel: the date range, the ranged-bar cache,
// and the run's orders and closed trades drawn on the charts.

#include <fmt/format.h>

#include "chart/chart_records.h"
#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "net/user_context.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;
using quorvel::chart::CKLineCharts;

namespace {

void SetSelectedQuietly(CControlUI* control, bool selected) {
  if (auto* option = dynamic_cast<COptionUI*>(control)) option->Selected(selected, false);
}

}  // namespace

// Both page levels have to match here, while FillBacktestKLineRange goes by the second level
// alone.
bool BacktestPageController::BacktestPageShown() const {
  return state_.top_page == kTopPageStrategy && state_.strategy_page == kPageBacktest;
}

void BacktestPageController::RefreshBacktestOrderMarkers() {
  // A local run's orders come one message each: its charts catch up once per UI tick.
  if (local_run_active_) {
    // A flag rather than a count: however many orders arrive between two flushes, the charts are
    // rebuilt once.
    markers_pending_ = true;
    return;
  }
  ApplyBacktestOrderMarkers();
}

void BacktestPageController::FlushBacktestOrderMarkers() {
  if (!markers_pending_) return;
  markers_pending_ = false;
  ApplyBacktestOrderMarkers();
}

// Rebuilds each chart from run.closes and run.orders instead of adding to it, so repeated calls
// draw no trade twice. Both tables must be up to date before the call.
void BacktestPageController::ApplyBacktestOrderMarkers() {
  if (!BacktestPageShown()) return;
  // The switches are the main window's (its notification dispatch sets them).
  const quorvel::mainframe::MainFrameState& shown = frame_.state();
  SetSelectedQuietly(Find("bt.show.order.markers"), shown.show_order_markers);
  SetSelectedQuietly(Find("bt.show.openclose.link"), shown.show_openclose_links);
  const quorvel::mainframe::BacktestResultTables& run = frame_.results().backtest();
  for (CKLineCharts* chart : frame_.state().charts) {
    if (chart == nullptr) continue;
    // Both sides of the symbol comparisons go through the same normaliser; the chart's own key is
    // kept unchanged for the record below.
    const std::string symbol = NormalizeSymbolCode(chart->m_symbolKey, "");
    chart->ClearTradeRecords();
    for (const auto& [id, hold] : run.closes) {
      // An 'O' row is an opening, so it has no finished trade to draw.
      if (!hold || hold->openclose == 'O' || NormalizeSymbolCode(hold->symbol, "") != symbol) continue;
      auto record = std::make_shared<quorvel::chart::ChartTradeRecord>();
      record->symbol = chart->m_symbolKey;
      // Any value but 'S' counts as a buy, a blank one included.
      record->side = hold->buysell == 'S' ? 'S' : 'B';
      record->openTime = hold->open_time;
      record->closeTime = hold->close_time;
      record->openPrice = hold->open_price;
      record->closePrice = hold->close_price;
      chart->AddTradeRecord(std::move(record));
    }
    std::vector<Py_StrategyOrderPtr> markers;
    for (const Py_StrategyOrderPtr& order : run.orders) {
      if (order && NormalizeSymbolCode(order->symbol, order->exchange) == symbol) markers.push_back(order);
    }
    chart->SetOrderMarkers(markers, quorvel::chart::OrderMarkerFeed::kBacktest);
    chart->m_showMarkers[0] = shown.show_order_markers;
    chart->m_showTrades[0] = shown.show_openclose_links;
    // The hover index belonged to the marker list just replaced; -1 keeps it from pointing at an
    // unrelated marker.
    chart->m_hoverMarker = -1;
    chart->Invalidate();
  }
}

void BacktestPageController::FillBacktestKLineRange() {
  if (state_.strategy_page != kPageBacktest) return;
  std::string start;
  std::string end;
  {
    auto context = T_UserContext::Instance();
    // The lock covers the lookup and the two string copies. The buttons are set after it is
    // released, so no UI call runs with the context mutex held.
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(context->current_strategy_id);
    if (it == context->strategies.end() || !it->second) return;
    start = it->second->start_dt;
    end = it->second->end_dt;
  }
  // An empty stored date leaves the button's present text alone.
  if (CControlUI* button = Find("bt.kline.start_dt"); button != nullptr && !start.empty())
    button->SetText(start);
  if (CControlUI* button = Find("bt.kline.end_dt"); button != nullptr && !end.empty()) button->SetText(end);
}

// Go by the return value: false can still leave one of the two strings filled, when just one
// button has text.
bool BacktestPageController::ReadBacktestKLineRange(std::string& start, std::string& end) {
  start.clear();
  end.clear();
  if (!BacktestPageShown()) return false;
  if (CControlUI* button = Find("bt.kline.start_dt")) start = button->GetText();
  if (CControlUI* button = Find("bt.kline.end_dt")) end = button->GetText();
  return !start.empty() && !end.empty();
}

// True means the chart was filled from the cache; false means no bars were applied. The key holds
// market, symbol, period and both dates, so a changed date range is a miss.
bool BacktestPageController::ApplyBacktestBarsToChart(CKLineCharts* chart, int period_index,
                                                      const std::string& market_id, const std::string& symbol,
                                                      const std::string& ktype, const std::string& start_date,
                                                      const std::string& end_date) {
  if (chart == nullptr) return false;
  const std::string key =
      quorvel::mainframe::BuildBacktestBarKey(market_id, symbol, ktype, start_date, end_date);
  auto& cache = frame_.results().backtest_charts().bars;
  // A forced reload drops the stored entry as well as reporting a miss, so the old bars cannot be
  // served by a later lookup.
  if (force_reload_) {
    cache.erase(key);
    return false;
  }
  auto found = cache.find(key);
  if (found == cache.end()) return false;
  const quorvel::mainframe::KLineBars bars = found->second;
  frame_.state().market->ApplyKLineBarsToChart(chart, symbol, ktype, bars, period_index);
  // Goes through the refresh and not straight to the redraw, so during a local run it waits for
  // the next flush.
  RefreshBacktestOrderMarkers();
  return true;
}

void BacktestPageController::QueryBacktestKLines() {
  CKLineCharts* chart = frame_.GetActiveKLineChart();
  if (chart == nullptr) return;
  // The flag is up just while the rebuild call runs, so a cache lookup made inside that call
  // misses and later ones use the cache again.
  force_reload_ = true;
  frame_.state().market->RebuildMarketKLineCharts(chart, chart->GetPeriodCode());
  force_reload_ = false;
}

}  // namespace quorvel::pages
