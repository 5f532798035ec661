// K-line, pool, finance, ex-rights and news results: each goes to the chart,
// panel or list that asked, and the caches later requests read.

#include <spdlog/spdlog.h>

#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/worker/task_records.h"
#include "net/reference_data.h"
#include "result_support.h"
#include "strategy/kline_reply.h"

namespace quorvel::mainframe {

using quorvel::net::CurrentReferenceData;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

using namespace zov::uikit;
using namespace results_detail;
using quorvel::strategy::ToKLineBars;

namespace {

constexpr int kWeeklyPeriod = 7;

// Weekly charts have no bars of their own in these handlers: they are fed from "1d" data, which is
// why the period checks below accept a daily reply for them.
bool IsWeekly(const CKLineCharts* chart) {
  return chart->m_periodIndex == kWeeklyPeriod;
}

}  // namespace

// Offers the bars to the market watch first and, if it does not take them, to the strategy chart
// bound to symbol and period. Daily bars then also feed a weekly chart of the same symbol, and the
// order markers are refreshed last so that they match the new bars.
LRESULT PostedResults::OnKLineReply(LPARAM lparam) {
  std::shared_ptr<quorvel::strategy::T_UpdateKLineDataRsp> reply =
      TakeRecord<quorvel::strategy::T_UpdateKLineDataRsp>(lparam);
  if (!reply) return 0;
  MainFrameState& state = frame_.state();
  const bool backtest_page = BacktestPageShowing();
  // While a local backtest runs, replies are dropped on the backtest page so they cannot overwrite
  // the bars that the run puts on the chart.
  if (LocalBacktestRunning() && backtest_page) return 0;
  IMarketWatchController& market = *state.market;
  // Bindings are keyed by symbol, a dot and the period, such as "ABC.5m" for symbol ABC.
  const std::string key = reply->symbol + "." + reply->ktype;
  // The bound chart's intraday sessions, whoever applies the bars.
  if (auto found = state.chart_bindings.find(key); !backtest_page && found != state.chart_bindings.end()) {
    CKLineCharts* chart = found->second;
    if (IsStrategyChart(chart) &&
        (chart->GetPeriodCode() == reply->ktype || (IsWeekly(chart) && reply->ktype == "1d"))) {
      int32_t duration = 0;
      std::map<int32_t, int32_t> sessions;
      if (session_info_) session_info_(reply->symbol, reply->ktype, duration, sessions);
      if (reply->ktype == "5m") {
        spdlog::debug(
            "[KLINE_HIST_DIAG] apply symbol={} ktype={} market_id={} raw_bars={} duration={} "
            "session_map_size={}",
            reply->symbol, reply->ktype, reply->market_id, reply->bars.size(), duration, sessions.size());
      }
      chart->SetTradingSessions(duration, std::map<int, int>(sessions.begin(), sessions.end()));
    }
  }
  // True means the market watch has applied the bars itself, so the strategy chart and weekly
  // steps below are skipped.
  if (market.OnKLineDataLoaded(*reply)) {
    state.pages->Backtest().RefreshBacktestOrderMarkers();
    return 0;
  }
  const KLineBars bars = ToKLineBars(reply->bars);
  if (auto found = state.chart_bindings.find(key); found != state.chart_bindings.end()) {
    CKLineCharts* chart = found->second;
    // A binding whose chart no longer counts as a strategy chart is removed, so later replies for
    // this key do not reach it.
    if (!IsStrategyChart(chart)) {
      state.chart_bindings.erase(found);
    } else if (chart->GetPeriodCode() == reply->ktype || (IsWeekly(chart) && reply->ktype == "1d")) {
      if (backtest_page) {
        auto request = charts_.request_ids.find(chart);
        // Drops an answer to an older request: if the chart's latest id is 7 and the reply carries
        // 6, it ends here. A reply with sequence 0, or a chart with no recorded request, is let
        // through.
        if (request != charts_.request_ids.end() && reply->request_seq != 0 &&
            reply->request_seq != request->second) {
          return 0;
        }
        std::string start;
        std::string end;
        if (state.pages->Backtest().ReadBacktestKLineRange(start, end)) {
          start = ExtractEightDigitDate(start);
          end = ExtractEightDigitDate(end);
          // Bars are cached only when both ends of the range give a date, since the dates are part
          // of the key and the same symbol over another range must not share an entry.
          if (!start.empty() && !end.empty()) {
            const std::string bar_key =
                BuildBacktestBarKey(reply->market_id, reply->symbol, reply->ktype, start, end);
            charts_.bars[bar_key] = bars;
            // Only the reply being waited for clears the pending key; bars for another key leave
            // the wait in place.
            if (bar_key == charts_.pending_key) charts_.pending_key.clear();
          }
        }
        market.ApplyKLineBarsToChart(chart, reply->symbol, reply->ktype, bars, chart->m_periodIndex);
      } else {
        market.ApplyCachedBarsToChart(chart, reply->symbol, reply->ktype, bars);
      }
    }
  }

  if (reply->ktype == "1d") {
    // Works on a copy, so merging trade records does not alter the bars applied above.
    KLineBars daily = bars;
    if (ProcessAdjustMode == 1) daily = market.MergeTradeRecords(reply->symbol, daily);
    const KLineBars series = market.MergeSeries(reply->symbol, daily);
    CKLineCharts* weekly = nullptr;
    // An open chart that shows this symbol weekly is preferred; the ".W" binding is only a
    // fallback.
    for (CKLineCharts* chart : state.charts) {
      if (chart != nullptr && IsWeekly(chart) && chart->m_symbolKey == reply->symbol) {
        weekly = chart;
        break;
      }
    }
    if (weekly == nullptr) {
      if (auto found = state.chart_bindings.find(reply->symbol + ".W"); found != state.chart_bindings.end()) {
        if (IsStrategyChart(found->second) && IsWeekly(found->second)) {
          weekly = found->second;
        } else {
          // The binding points to a chart that is no longer a weekly strategy chart, so it is
          // dropped rather than updated.
          state.chart_bindings.erase(found);
        }
      }
    }
    if (weekly != nullptr) {
      // The tick series is synchronised before the new bars go in, so the update works with
      // current ticks.
      market.SyncChartTickSeries(weekly);
      weekly->UpdateKLineData(reply->symbol, series);
    }
  }
  state.pages->Backtest().RefreshBacktestOrderMarkers();
  if (state.current_strategy_page == kPageLive) state.pages->Trading().RefreshLiveOrderMarkers();
  return 0;
}

LRESULT PostedResults::OnZndpStocks(LPARAM lparam) {
  auto result = TakeRecord<ZndpStocksResult>(lparam);
  // The user may have switched strategy while the request ran; a result for another live strategy
  // must not fill the lists on show.
  if (!result || result->strategyId != ReadCurrentIds().live) return 0;
  frame_.state().market->OnLiveZndpLoaded(*result);
  return 0;
}

LRESULT PostedResults::OnStockFinance(LPARAM lparam) {
  auto result = TakeRecord<StockFinanceResult>(lparam);
  if (!result || !result->ok) return 0;
  // The reference snapshot is shared read-only; a changed copy replaces it.
  std::shared_ptr<const ReferenceData> current = CurrentReferenceData();
  // Readers may still hold the current snapshot, so the change is made on a full copy. With no
  // snapshot yet, an empty one is started.
  auto changed = current ? std::make_shared<ReferenceData>(*current) : std::make_shared<ReferenceData>();
  stStocks& stock = changed->stockMap[result->symbol];
  // Symbol and code are filled only when missing, so values from another source survive; the
  // figures below are overwritten each time.
  if (stock.symbol.empty()) stock.symbol = result->symbol;
  if (stock.code.empty()) stock.code = result->summary.code;
  stock.total_share = result->summary.total_shares;
  stock.float_share = result->summary.float_shares;
  stock.s_fa_bps = result->summary.net_assets_per_share;
  stock.s_fa_eps_basic = result->summary.earnings_per_share;
  stock.equity_roe = result->summary.roe_percent;
  // The stock reference points into this object, so all its fields have to be written before it is
  // published and moved away.
  PublishReferenceData(std::move(changed));
  // Panels show figures taken from the reference data, so the quote is applied again after
  // publishing, not before.
  for (const char* panel :
       {"marketinfomation.livetrading", "marketinfomation.papertrading", "marketinfomation.stocks",
        "marketinfomation.futures", "marketinfomation.stocks.hk", "marketinfomation.stockselection",
        "marketinfomation.watchlist"}) {
    frame_.state().market->ReapplyQuoteToPanel(panel, result->symbol);
  }
  return 0;
}

LRESULT PostedResults::OnStockXdxr(LPARAM lparam) {
  auto result = TakeRecord<StockXdxrResult>(lparam);
  if (!result || !result->ok) return 0;
  frame_.state().market->OnStockXdxrLoaded(*result);
  return 0;
}

// The market watch's least forms, from its finer operations.
void IMarketWatchController::OnLiveZndpLoaded(ZndpStocksResult& result) {
  // Rows are marked in place, which is why the result is not const, and the lists are filled from
  // the marked rows.
  MarkZndpRows(result.stocks);
  FillZndpLiveLists(result.stocks);
}

void IMarketWatchController::OnStockXdxrLoaded(const StockXdxrResult& result) {
  // The records are stored first so that the charts redrawn next can use them.
  StoreXdxrRecords(result.symbol, result.records);
  ApplyBarsToWatchCharts(result.symbol);
}

LRESULT PostedResults::OnBacktestChart(LPARAM lparam) {
  auto notice = TakeRecord<quorvel::strategy::BacktestChartOpen>(lparam);
  // A notice for a strategy other than the current backtest is ignored, so a run left behind
  // cannot change the chart's symbol.
  if (!notice || notice->symbol.empty() || notice->strategy_id != ReadCurrentIds().backtest) return 0;
  charts_.tick_view = notice->live_tick_replay;
  if (charts_.tick_view) {
    // Tick replay loads backtest bars for the symbol; otherwise replay following is switched off
    // and the symbol change takes the ordinary market route.
    frame_.state().market->LoadBacktestKLines(notice->symbol, 1);
  } else {
    charts_.following_replay = false;
    charts_.tick_view = false;
    frame_.state().market->OnMarketSymbolChanged(notice->symbol);
  }
  return 0;
}

LRESULT PostedResults::OnBacktestBars(LPARAM lparam) {
  auto series = TakeRecord<quorvel::strategy::BacktestChartBars>(lparam);
  if (!series || series->symbol.empty() || series->strategy_id != ReadCurrentIds().backtest) return 0;
  std::map<std::string, KLineBars> converted;
  // All periods are stored, not just the one on screen, so a later switch of period finds its bars
  // in charts_.series.
  for (const auto& [ktype, records] : series->bars) {
    converted[ktype] = ToKLineBars(records);
    charts_.series[series->symbol + "." + ktype] = converted[ktype];
  }
  if (CKLineCharts* chart = frame_.GetActiveKLineChart()) {
    // A weekly chart takes the "1d" entry. If the run sent no bars for the wanted period, the
    // chart is left as it is.
    const std::string ktype = IsWeekly(chart) ? "1d" : chart->GetPeriodCode();
    auto found = converted.find(ktype);
    if (found != converted.end() && !found->second.empty()) {
      KLineBars& bars = found->second;
      // Volumes are carried over only while following a replay of the same symbol, because
      // matching by time alone would mix the volumes of two symbols.
      if (charts_.following_replay && chart->m_symbolKey == series->symbol) {
        // Bars the chart already shows keep their buy and sell volumes.
        std::map<int64_t, const formula_engine::KLineBar*> shown;
        // The map points into the chart's own bars, so they must not change until the copy loop is
        // done; the new bars are applied after it.
        for (const auto& bar : chart->m_bars) shown[bar.time] = &bar;
        for (auto& bar : bars) {
          if (auto it = shown.find(bar.time); it != shown.end()) {
            bar.buyVolume = it->second->buyVolume;
            bar.sellVolume = it->second->sellVolume;
          }
        }
      }
      frame_.state().market->ApplyStrategyBarsToChart(series->symbol, ktype, bars);
    }
  }
  frame_.state().pages->Backtest().RefreshBacktestOrderMarkers();
  return 0;
}

LRESULT PostedResults::OnNews(LPARAM lparam) {
  auto news = TakeRecord<NewsResult>(lparam);
  if (!news) return 0;
  const MainFrameState& state = frame_.state();
  // The visible list changes only for the symbol being read or selected, while OnNewsLoaded below
  // receives the news for other symbols too.
  if (news->symbol == state.news_symbol || news->symbol == state.selected_symbol)
    state.market->FillNewsList(*news);
  state.market->OnNewsLoaded(*news);
  return 0;
}

}  // namespace quorvel::mainframe
