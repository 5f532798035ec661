#pragma once
// The market watch's bar routing: the symbol-key chart bindings, the bar
// cache, the request tags, the held-back ranged request and the requests
// waiting for the quote feed's login. A part of MarketWatchController, which
// keeps the names the window calls.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "market/market_watch_controller.h"

namespace quorvel::market {

class ChartBars {
 public:
  ChartBars(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame);

  bool IsLiveChart(CKLineCharts* chart) const;
  void RegisterChart(CKLineCharts* chart, const std::string& key);
  // The registered charts' symbols, held in use in the engine's K-line cache.
  void MarkChartSymbolsInUse();
  void HandBarsToChart(CKLineCharts* chart, const std::string& symbol, const std::vector<KLineBar>& bars);
  void ScheduleXdxrFetch(const std::string& symbol);
  void RefillTickLists(const std::string& symbol);
  void RememberChartPeriod(CKLineCharts* chart, int period_index);
  // A quote feed (or the tests' requester) to ask for bars.
  bool CanRequestBars() const;

  std::map<std::string, std::vector<KLineBar>> bar_cache_;
  std::map<std::string, std::vector<CKLineCharts*>> chart_keys_;
  std::map<CKLineCharts*, int64_t> request_tags_;
  std::string last_ranged_key_;
  int64_t last_ranged_at_ms_ = 0;
  // Bar requests made before the quote feed logged in, sent once it has.
  std::vector<BarRequest> held_bar_requests_;
  bool own_requester_ = false;  // the requester came with the options (tests)

 private:
  MarketWatchController& owner_;
  quorvel::mainframe::CMainFrame& frame_;
};

}  // namespace quorvel::market
