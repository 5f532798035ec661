// History bars into the charts: the symbol-key bindings, the bar cache, the
// ex-rights store, and the requests that fetch the bars.
#include "chart_bars.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "app/setting_keys.h"
#include "chart/kline_charts.h"
#include "detached_watch_windows.h"
#include "kline_views.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "market/app_names.h"
#include "market/bar_transforms.h"
#include "market/chart_views.h"
#include "market/layout_sections.h"
#include "market/market_watch_controller.h"
#include "market/tick_list_rows.h"
#include "market/zndp_detach_window.h"
#include "net/reference_data.h"
#include "pool_list.h"
#include "strategy/kline_cache.h"
#include "strategy/kline_reply.h"
#include "strategy/strategy_context.h"
#include "strategy/window_poster.h"
#include "zndp_lists.h"
#include "zov/text_encoding.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;
using quorvel::mainframe::ProcessAdjustMode;

namespace {

// Routes history bars from requests and replies into the K-line charts. LoadChartBars binds a
// chart to a symbol-and-period key, then fills it from bars the backtest page can supply or sends
// a request; OnKLineDataLoaded caches the reply and hands it to the live charts bound to its key.
// The cache keeps bars as they arrived and adjustment works on copies, so a new adjust mode or new
// ex-rights records can be applied without another request. Weekly charts are fed from daily bars.
// A chart must be registered before its request is tagged, because registering drops the old tag.
constexpr int kLastPeriodIndex = 13;  // 30 seconds
// How long an identical ranged request is held back, in milliseconds of the steady clock.
constexpr int64_t kRangedHoldMs = 30'000;
constexpr const char* kTickLists[] = {"list_tick_prices.stocks.cn",   "list_tick_prices.stocks.hk",
                                      "list_tick_prices.futures.cn",  "list_tick_prices.papertrading",
                                      "list_tick_prices.livetrading", "list_tick_prices.watchlist"};

// Keeps the digits and drops the rest, so "2024-01-05" gives "20240105". "2024-1-5" has six digits
// and gives an empty string, which LoadChartBars takes as no date.
std::string ExtractEightDigitDate(const std::string& text) {
  std::string digits;
  for (char ch : text) {
    // The cast matters: isdigit is undefined for a negative char, and the bytes of UTF-8 text can
    // be negative.
    if (std::isdigit(static_cast<unsigned char>(ch))) digits.push_back(ch);
  }
  return digits.size() == 8 ? digits : std::string();
}

// Works on a copy so that the cached bars stay as they arrived and can be adjusted again later. In
// a mode other than 1, or for a symbol with no stored records, the copy comes back unchanged.
std::vector<KLineBar> AdjustedCopy(const std::string& symbol, const std::vector<KLineBar>& bars) {
  std::vector<KLineBar> copy = bars;
  if (ProcessAdjustMode == 1) {
    const auto& store = ExRightsStore();
    if (auto it = store.find(symbol); it != store.end()) ApplyForwardAdjustment(copy, it->second);
  }
  return copy;
}

}  // namespace

ChartBars::ChartBars(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame)
    : owner_(owner), frame_(frame) {}

// Returns the live map, not a snapshot: a reply that lands later changes what the caller sees.
const std::map<std::string, std::vector<KLineBar>>& MarketWatchController::bar_cache() const {
  return bars_->bar_cache_;
}
const std::map<std::string, std::vector<CKLineCharts*>>& MarketWatchController::chart_keys() const {
  return bars_->chart_keys_;
}

// Gives 0 for a chart without a tag; OnKLineDataLoaded reads 0 as "accept whichever reply comes".
int64_t MarketWatchController::request_tag(CKLineCharts* chart) const {
  auto it = bars_->request_tags_.find(chart);
  return it == bars_->request_tags_.end() ? 0 : it->second;
}

// Compares the pointer and does not dereference it, so it can be asked about a chart that may
// already be destroyed. Code that walks chart_keys_ asks here before it touches a chart.
bool ChartBars::IsLiveChart(CKLineCharts* chart) const {
  if (chart == nullptr) return false;
  const auto& charts = frame_.state().charts;
  if (std::find(charts.begin(), charts.end(), chart) != charts.end()) return true;
  // A detached window's chart is live while its window is open; a closed one's is never touched.
  for (const auto& window : owner_.detached_->detach_windows_) {
    // The window handle is tested first, so a closed window is not asked for its chart.
    if (window && IsWindow(window->GetHWND()) && window->FindChart() == chart) return true;
  }
  if (frame_.state().pages != nullptr) {
    for (auto* window : frame_.state().pages->Windows().LiveTradingDetachWindows()) {
      if (window != nullptr && window->FindKLineChart() == chart) return true;
    }
  }
  return false;
}

// Moves the chart to the key: its earlier bindings go first, so a chart sits under one key at a
// time. The removal also erases its request tag, so a new tag has to be set after this call.
void ChartBars::RegisterChart(CKLineCharts* chart, const std::string& key) {
  owner_.RemoveChartsForSymbols({chart});
  chart_keys_[key].push_back(chart);
  // The window's own map keeps the chart registered last under each key.
  frame_.state().chart_bindings[key] = chart;
  MarkChartSymbolsInUse();
}

// Rebuilds the symbol list from the current bindings on each call, so it has to run after a change
// to chart_keys_. Without a cache it does nothing.
void ChartBars::MarkChartSymbolsInUse() {
  quorvel::strategy::KLineCache* cache = quorvel::strategy::StrategyContext::Instance().Cache();
  if (cache == nullptr) return;
  std::vector<std::string> symbols;
  symbols.reserve(chart_keys_.size());
  for (const auto& [key, charts] : chart_keys_) {
    // Cuts at the last dot: "rb2410.5m" gives "rb2410". A key with no dot or with nothing before
    // it is passed over.
    const size_t dot = key.rfind('.');  // SymbolKey: symbol, '.', period
    if (dot != std::string::npos && dot > 0) symbols.push_back(key.substr(0, dot));
  }
  cache->SetSymbolsInUse("charts", std::move(symbols));
}

// Takes charts, not symbols, and unbinds them from both maps. The pointers are only compared, so
// charts that are already gone may be passed. The list must not be one of the vectors inside
// chart_keys_, since those shrink while it is being walked.
void MarketWatchController::RemoveChartsForSymbols(const std::vector<CKLineCharts*>& charts) {
  auto& bindings = frame_.state().chart_bindings;
  for (CKLineCharts* chart : charts) {
    if (chart == nullptr) continue;
    for (auto it = bars_->chart_keys_.begin(); it != bars_->chart_keys_.end();) {
      auto& list = it->second;
      list.erase(std::remove(list.begin(), list.end(), chart), list.end());
      // A key whose last chart leaves is erased, so the lists that remain hold at least one chart;
      // the call to back() below depends on that.
      it = list.empty() ? bars_->chart_keys_.erase(it) : std::next(it);
    }
    for (auto it = bindings.begin(); it != bindings.end();) {
      if (it->second != chart) {
        ++it;
        continue;
      }
      // The window's map has room for one chart per key. When that chart leaves, the one
      // registered last among the rest takes its place, and the entry goes if there is none.
      auto keyed = bars_->chart_keys_.find(it->first);
      if (keyed != bars_->chart_keys_.end()) {
        it->second = keyed->second.back();
        ++it;
      } else {
        it = bindings.erase(it);
      }
    }
    bars_->request_tags_.erase(chart);
  }
  bars_->MarkChartSymbolsInUse();
}

// Expects bars already adjusted for the current mode. The mode and the ex-rights records are set
// before the bars, so the chart has matching settings when the new data arrives.
void ChartBars::HandBarsToChart(CKLineCharts* chart, const std::string& symbol,
                                const std::vector<KLineBar>& bars) {
  chart->m_adjustMode = ProcessAdjustMode;
  chart->Invalidate();
  owner_.SyncChartXdxrEvents(chart, symbol);
  chart->UpdateKLineData(symbol, bars);
}

// Binds the chart, then caches and shows the bars. ktype is the period of the bars and
// period_index that of the chart; they differ for a weekly chart, which is bound under its own
// code while its bars are cached as "1d".
void MarketWatchController::ApplyKLineBarsToChart(CKLineCharts* chart, const std::string& symbol,
                                                  const std::string& ktype, const std::vector<KLineBar>& bars,
                                                  int period_index) {
  if (chart == nullptr || symbol.empty()) return;
  bars_->RegisterChart(chart, SymbolKey(symbol, chart->SetPeriod(period_index)));
  // Routed bars come from cached or local-run series: light analyses, and the sessions of this
  // series rather than whatever the chart showed before.
  chart->m_heavyAnalysesOff = true;
  int32_t duration = 0;
  std::map<int32_t, int32_t> sessions;
  SessionInfo(symbol, ktype, duration, sessions);
  chart->SetTradingSessions(duration, std::map<int, int>(sessions.begin(), sessions.end()));
  // OnKLineDataLoaded passes the cache entry itself as bars, so the address test skips a needless
  // self-assignment. References into a std::map stay valid when other keys are inserted.
  std::vector<KLineBar>& cached = bars_->bar_cache_[SymbolKey(symbol, ktype)];
  if (&cached != &bars) cached = bars;
  const std::vector<KLineBar> copy = AdjustedCopy(symbol, cached);
  bars_->HandBarsToChart(chart, symbol, copy);
  // The daily bars have just been handed over; a weekly chart now gets them replaced by weekly
  // ones. These are built from the adjusted copy, so the prices of a week follow the adjust mode
  // too.
  if (ktype == "1d" && period_index == kWeeklyPeriod) {
    std::vector<KLineBar> weekly;
    AggregateWeeklyBars(copy, weekly);
    chart->UpdateKLineData(symbol, weekly);
  }
}

// The lighter path for a chart that is already bound: it leaves the binding, the period, the
// request tag and the trading sessions as they are.
void MarketWatchController::ApplyCachedBarsToChart(CKLineCharts* chart, const std::string& symbol,
                                                   const std::string& ktype,
                                                   const std::vector<KLineBar>& bars) {
  if (chart == nullptr) return;
  std::vector<KLineBar>& cached = bars_->bar_cache_[SymbolKey(symbol, ktype)];
  if (&cached != &bars) cached = bars;
  bars_->HandBarsToChart(chart, symbol, AdjustedCopy(symbol, cached));
}

// Replays the cached periods of one symbol into its charts, adjusting them anew. It sends no
// request, so a period that was not cached stays as it is.
void MarketWatchController::ApplyBarsToWatchCharts(const std::string& symbol) {
  if (symbol.empty()) return;
  const auto& charts = frame_.state().charts;
  // The trailing dot keeps "rb24" from matching "rb2410.5m". The map is ordered, so the keys with
  // this prefix are neighbours and the loop can stop at the first one without it.
  const std::string prefix = symbol + ".";
  for (auto it = bars_->bar_cache_.lower_bound(prefix);
       it != bars_->bar_cache_.end() && it->first.rfind(prefix, 0) == 0; ++it) {
    if (it->first.size() <= prefix.size()) continue;
    const std::string ktype = it->first.substr(prefix.size());
    const std::vector<KLineBar> copy = AdjustedCopy(symbol, it->second);
    if (auto keyed = bars_->chart_keys_.find(it->first); keyed != bars_->chart_keys_.end()) {
      for (CKLineCharts* chart : keyed->second) {
        if (bars_->IsLiveChart(chart)) bars_->HandBarsToChart(chart, symbol, copy);
      }
    }
    // Weekly bars are derived from the daily series, so the other periods are done here.
    if (ktype != "1d") continue;
    std::vector<KLineBar> weekly;
    AggregateWeeklyBars(copy, weekly);
    // Weekly charts are bound under the weekly code, not under the "1d" key, so the lookup above
    // misses them. The grid's charts are found by their period and symbol.
    for (CKLineCharts* chart : charts) {
      if (chart != nullptr && chart->m_periodIndex == kWeeklyPeriod && chart->m_symbolKey == symbol) {
        bars_->HandBarsToChart(chart, symbol, weekly);
      }
    }
    // Reaches the weekly charts that are bound but not in the grid, such as those in detached
    // windows.
    if (auto keyed = bars_->chart_keys_.find(SymbolKey(symbol, "W")); keyed != bars_->chart_keys_.end()) {
      for (CKLineCharts* chart : keyed->second) {
        if (bars_->IsLiveChart(chart) && chart->m_periodIndex == kWeeklyPeriod)
          bars_->HandBarsToChart(chart, symbol, weekly);
      }
    }
  }
}

// Gives the grid's charts the current adjust mode first, so a chart with nothing cached follows it
// as well, then replays the cache symbol by symbol.
void MarketWatchController::RefreshAllChartsFromCache() {
  for (CKLineCharts* chart : frame_.state().charts) {
    if (chart == nullptr) continue;
    chart->m_adjustMode = ProcessAdjustMode;
    chart->Invalidate();
  }
  std::vector<std::string> symbols;
  for (const auto& [key, bars] : bars_->bar_cache_) {
    const size_t dot = key.find('.');
    if (dot == std::string::npos) continue;
    std::string symbol = key.substr(0, dot);
    // A symbol is collected once, because ApplyBarsToWatchCharts already goes through its cached
    // periods.
    if (symbols.empty() || symbols.back() != symbol) symbols.push_back(std::move(symbol));
  }
  std::sort(symbols.begin(), symbols.end());
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  for (const std::string& symbol : symbols) ApplyBarsToWatchCharts(symbol);
}

// Makes the chart's ex-rights records match the store, whatever the adjust mode is.
void MarketWatchController::SyncChartXdxrEvents(CKLineCharts* chart, const std::string& symbol) {
  if (chart == nullptr) return;
  const auto& store = ExRightsStore();
  if (auto it = store.find(symbol); it != store.end()) {
    chart->m_exRightsRecords = it->second;
    chart->Invalidate();
  } else if (!chart->m_exRightsRecords.empty()) {
    chart->m_exRightsRecords.clear();
    chart->Invalidate();
  }
}

// Touches no tick data; it matches the ex-rights records to the symbol the chart already shows.
void MarketWatchController::SyncChartTickSeries(CKLineCharts* chart) {
  if (chart != nullptr) SyncChartXdxrEvents(chart, chart->m_symbolKey);
}

// Adds no trades: the result is the adjusted copy of the bars, and the input is left alone.
std::vector<KLineBar> MarketWatchController::MergeTradeRecords(const std::string& symbol,
                                                               const std::vector<KLineBar>& bars) {
  return AdjustedCopy(symbol, bars);
}

// Turns the bars into weekly ones as they are given. It does not adjust them, so a caller who
// wants adjusted weeks must pass adjusted bars.
std::vector<KLineBar> MarketWatchController::MergeSeries(const std::string&,
                                                         const std::vector<KLineBar>& bars) {
  std::vector<KLineBar> weekly;
  AggregateWeeklyBars(bars, weekly);
  return weekly;
}

// Replaces the symbol's whole list; records stored earlier are not merged in.
void MarketWatchController::StoreXdxrRecords(const std::string& symbol,
                                             const std::vector<XdxrEvent>& records) {
  ExRightsStore()[symbol] = records;
}

// A failed load leaves the stored records and the charts alone. The records are stored before the
// replay because AdjustedCopy reads them from the store.
void MarketWatchController::OnStockXdxrLoaded(const quorvel::mainframe::StockXdxrResult& result) {
  if (!result.ok) return;
  StoreXdxrRecords(result.symbol, result.records);
  ApplyBarsToWatchCharts(result.symbol);
}

// Caches the reply even when no chart waits for it, then fills the live charts bound to its key,
// and lastly the weekly ones if the bars are daily.
bool MarketWatchController::OnKLineDataLoaded(const quorvel::strategy::T_UpdateKLineDataRsp& reply) {
  const auto& state = frame_.state();
  const bool backtest_page = state.current_top_page == 6 && state.current_strategy_page == 1;
  const std::string key = SymbolKey(reply.symbol, reply.ktype);
  std::vector<KLineBar>& cached = bars_->bar_cache_[key];
  cached = ToKLineBars(reply.bars);
  // The reply for the outstanding ranged request frees its key on whichever
  // page it lands: one asked for as the backtest page was left would else
  // hold back the request of its chart when the page shows again.
  const std::string stem = fmt::format("{}|{}|{}|", reply.market_id, reply.symbol, reply.ktype);
  // A ranged key is market, symbol, period, start and end joined by bars, so
  // "m|s|1d|20240101|20240630" begins with the stem "m|s|1d|". The closing bar makes the period
  // match in full. The dates are not compared.
  if (bars_->last_ranged_key_.rfind(stem, 0) == 0) bars_->last_ranged_key_.clear();
  int filled = 0;
  if (auto keyed = bars_->chart_keys_.find(key); keyed != bars_->chart_keys_.end()) {
    // A copy, because ApplyKLineBarsToChart registers the chart again and so edits the bound list
    // during the loop.
    const std::vector<CKLineCharts*> charts = keyed->second;
    std::vector<CKLineCharts*> gone;
    for (CKLineCharts* chart : charts) {
      // Charts that are gone are collected and unbound after the loop, and their members are not
      // read.
      if (!bars_->IsLiveChart(chart)) {
        gone.push_back(chart);
        continue;
      }
      const bool matches = (chart->m_periodIndex == kWeeklyPeriod && reply.ktype == "1d") ||
                           chart->GetPeriodCode() == reply.ktype;
      if (!matches) continue;
      if (backtest_page) {
        const int64_t tag = request_tag(chart);
        // Drops a reply to a request this chart has since replaced. With tag 7, a reply numbered 6
        // is skipped while 7 gets through; a 0 on either side turns the test off.
        if (tag != 0 && reply.request_seq != 0 && reply.request_seq != tag) continue;
        ApplyKLineBarsToChart(chart, reply.symbol, reply.ktype, cached, chart->m_periodIndex);
      } else {
        // Away from the backtest page the binding and the sessions stay as they are.
        ApplyCachedBarsToChart(chart, reply.symbol, reply.ktype, cached);
      }
      ++filled;
    }
    RemoveChartsForSymbols(gone);
  }
  spdlog::info("K线数据: {} {} {} 根, {} 个图表", reply.symbol, reply.ktype, cached.size(), filled);
  if (reply.ktype == "1d") {
    std::vector<KLineBar> weekly;
    // Built from an adjusted copy, since the cache entry holds the bars as received.
    AggregateWeeklyBars(AdjustedCopy(reply.symbol, cached), weekly);
    CKLineCharts* target = nullptr;
    // A weekly chart in the grid comes first; the charts bound under "W" are tried when the grid
    // has none for this symbol.
    for (CKLineCharts* chart : state.charts) {
      if (chart != nullptr && chart->m_periodIndex == kWeeklyPeriod && chart->m_symbolKey == reply.symbol) {
        target = chart;
        break;
      }
    }
    if (target != nullptr) {
      SyncChartXdxrEvents(target, reply.symbol);
      target->UpdateKLineData(reply.symbol, weekly);
    } else if (auto keyed = bars_->chart_keys_.find(SymbolKey(reply.symbol, "W"));
               keyed != bars_->chart_keys_.end()) {
      // Copied because RemoveChartsForSymbols below edits the bound list.
      const std::vector<CKLineCharts*> charts = keyed->second;
      for (CKLineCharts* chart : charts) {
        // The live test has to stand first, since m_periodIndex must not be read from a chart that
        // is gone.
        if (bars_->IsLiveChart(chart) && chart->m_periodIndex == kWeeklyPeriod) {
          SyncChartXdxrEvents(chart, reply.symbol);
          chart->UpdateKLineData(reply.symbol, weekly);
        } else {
          RemoveChartsForSymbols({chart});
        }
      }
    }
  }
  if (state.current_top_page == 6 && state.current_strategy_page == 3)
    state.pages->Trading().RefreshLiveOrderMarkers();
  return true;
}

// Does nothing without a worker or for a symbol that is not an A-share stock.
void ChartBars::ScheduleXdxrFetch(const std::string& symbol) {
  auto* worker = frame_.state().worker.get();
  if (worker != nullptr && IsAShareStockSymbol(symbol)) worker->PostLoadStockXdxr(symbol);
}

// The symbol comes from the chart, so m_symbolKey must be set before the call. Sources are tried
// in order: on the backtest page its own stores, then bars for its date range, then a ranged
// request, and last a request without dates.
void MarketWatchController::LoadChartBars(CKLineCharts* chart, int period_index) {
  if (chart == nullptr) return;
  auto& state = frame_.state();
  const std::string symbol = chart->m_symbolKey;
  const std::string code = chart->SetPeriod(period_index);
  // Binding comes before the bars are sought, so a reply finds the chart under its key.
  bars_->RegisterChart(chart, SymbolKey(symbol, code));
  chart->SetLineMode(period_index == kLinePeriod);
  std::string market_id;
  if (const auto* record = CurrentReferenceData()->FindMarketSymbol(symbol))
    market_id = fmt::format("{}", record->market);
  // Weekly bars are not requested as such; the daily series is asked for and summed up when it
  // lands.
  const std::string ktype = period_index == kWeeklyPeriod ? "1d" : code;
  const bool backtest_page = state.current_top_page == 6 && state.current_strategy_page == 1;
  if (backtest_page &&
      (ServeBacktestStore(chart, symbol, ktype, period_index) ||
       state.pages->Backtest().ApplyStrategyBarsToChart(chart, symbol, ktype, period_index))) {
    bars_->ScheduleXdxrFetch(symbol);
    return;
  }
  std::string start_text, end_text;
  if (state.pages->Backtest().ReadBacktestKLineRange(start_text, end_text)) {
    const std::string start = ExtractEightDigitDate(start_text);
    const std::string end = ExtractEightDigitDate(end_text);
    // If either date is missing or incomplete, the range is ignored and the undated request below
    // is made.
    if (!start.empty() && !end.empty()) {
      const std::string key = fmt::format("{}|{}|{}|{}|{}", market_id, symbol, ktype, start, end);
      if (state.pages->Backtest().ApplyBacktestBarsToChart(chart, period_index, market_id, symbol, ktype,
                                                           start, end)) {
        bars_->ScheduleXdxrFetch(symbol);
        return;
      }
      const int64_t now = frame_.clock().SteadyMs();
      // An identical outstanding request holds the next one back, for a while,
      // unless the page asks for its range anew.
      if (key == bars_->last_ranged_key_ && now - bars_->last_ranged_at_ms_ < kRangedHoldMs &&
          !state.pages->Backtest().BacktestBarsRefreshing()) {
        return;
      }
      // The key, the time and the tag are recorded before the request goes out, so that a reply
      // finds them in place.
      bars_->last_ranged_key_ = key;
      bars_->last_ranged_at_ms_ = now;
      bars_->request_tags_[chart] = quorvel::strategy::RegisterKLineRequest(symbol, ktype);
      options_.request_bars({market_id, symbol, ktype, start, end});
      bars_->ScheduleXdxrFetch(symbol);
      return;
    }
  }
  // This path alone refills the tick lists and remembers the period; the ones above return before
  // reaching it.
  options_.request_bars({market_id, symbol, ktype, {}, {}});
  bars_->ScheduleXdxrFetch(symbol);
  bars_->RefillTickLists(symbol);
  bars_->RememberChartPeriod(chart, period_index);
}

// Reloads the chart at the period whose code is ktype, even when it already has that period. An
// unknown code leaves the chart unchanged.
void MarketWatchController::RebuildMarketKLineCharts(CKLineCharts* chart, const std::string& ktype) {
  if (chart == nullptr) return;
  int period_index = chart->m_periodIndex;
  // When the code already matches, the chart's own index is kept and the search is skipped.
  if (ktype != chart->GetPeriodCode()) {
    period_index = -1;
    for (int index = 0; index <= kLastPeriodIndex; ++index) {
      if (ktype == quorvel::chart::ChartPeriodOf(index).code) {
        period_index = index;
        break;
      }
    }
    if (period_index < 0) return;  // a code no chart period has
  }
  LoadChartBars(chart, period_index);
}

// Rebuilds the visible tick lists from the symbol's tick history. Hidden lists keep their rows,
// and a visible one is emptied even when there is no history.
void ChartBars::RefillTickLists(const std::string& symbol) {
  auto& state = frame_.state();
  const auto* history = state.ticks.History(symbol);
  for (const char* name : kTickLists) {
    auto* list = dynamic_cast<CListUI*>(owner_.Find(name));
    if (list == nullptr || !list->IsVisible()) continue;
    list->RemoveAll();
    // Goes back to 0 with the cleared rows and then follows the rows added, ending at the time of
    // the last tick shown.
    state.last_tick_list_time = 0;
    if (history == nullptr) continue;
    for (const auto& tick : *history) {
      // Ticks that carry no traded volume get no row.
      if (!tick || tick->volume_delta <= 0) continue;
      quorvel::market::AppendTickListRow(list, *tick, owner_.lists_->PriceDigits(symbol));
      state.last_tick_list_time = tick->timestamp;
    }
  }
}

void MarketWatchController::AppendTickListRow(CListUI* list, const T_TickData& tick) {
  quorvel::market::AppendTickListRow(list, tick, lists_->PriceDigits(tick.symbol));
}

// Saves a grid chart's period under the current split layout. Layouts have six slots, so a chart
// past the sixth, or one outside the grid, is not saved.
void ChartBars::RememberChartPeriod(CKLineCharts* chart, int period_index) {
  const auto& state = frame_.state();
  const bool remembered_page = (state.current_top_page == 6 && state.current_strategy_page == 3) ||
                               state.current_top_page == 2 || state.current_top_page == 5 ||
                               state.current_top_page == 7;
  if (!remembered_page) return;
  const auto it = std::find(state.charts.begin(), state.charts.end(), chart);
  const auto index = it - state.charts.begin();
  if (it == state.charts.end() || index > 5) return;
  // The whole setting is read, one layout's section replaced and the text written back, so the
  // sections of the other layouts survive.
  std::string text = frame_.ReadSetting(app::kSettingLiveTradingKtypes);
  std::array<int, 6> periods = ParseLayoutPeriods(GetLayoutSection(text, state.split_layout_index));
  periods[static_cast<size_t>(index)] = period_index;
  periods = FillGridPeriods(periods);
  SetLayoutPeriodsSection(text, state.split_layout_index, periods);
  frame_.WriteSetting(app::kSettingLiveTradingKtypes, text, "livetrading_ktype");
}

// Reuses the grid's charts for another symbol instead of rebuilding them. With no charts or an
// empty symbol it does nothing.
void MarketWatchController::ShowSymbolOnCharts(const std::string& symbol, bool refresh_order_markers) {
  auto& state = frame_.state();
  if (state.charts.empty() || symbol.empty()) return;
  if (lists_->symbols_) {
    if (auto it = lists_->symbols_->find(symbol); it != lists_->symbols_->end() && it->second) {
      it->second->reserved_wide = zov::Utf8ToUtf16(symbol);
    }
  }
  // The same title as a rebuilt view gives: a reused grid must not lose the name.
  const KLineViews::SymbolTitle title = views_->LookupTitle(symbol);
  // True for a grid of two or more charts that are all still at period 0, the sign here that no
  // periods have been chosen. One chart at another period is enough to keep the periods as they
  // are.
  bool all_fresh = state.charts.size() >= 2;
  for (CKLineCharts* chart : state.charts) {
    if (chart != nullptr && chart->m_periodIndex != 0) all_fresh = false;
  }
  const std::vector<CKLineCharts*> charts = state.charts;
  // The old symbol's bindings go before the loading starts, so its bars no longer reach these
  // charts. The copied list keeps the loop below independent of state.charts.
  RemoveChartsForSymbols(charts);
  for (size_t i = 0; i < charts.size(); ++i) {
    CKLineCharts* chart = charts[i];
    if (chart == nullptr) continue;
    // Titled before loading, because LoadChartBars takes the symbol from the chart.
    views_->ApplyTitle(chart, title, symbol);
    int period = chart->m_periodIndex;
    if (all_fresh) {
      // The six -1 values pass no remembered period, leaving the choice to the chart's place in
      // the grid.
      period = GridChartPeriod({-1, -1, -1, -1, -1, -1}, static_cast<int>(i));
    } else if (charts.size() == 1 && period == 0) {
      period = state.chart_period_index;
    }
    LoadChartBars(chart, period);
  }
  RefreshLiveOpenCloseLinks();
  if (refresh_order_markers) state.pages->Trading().RefreshLiveOrderMarkers();
}

}  // namespace quorvel::market
