#pragma once
// The detached market-watch windows: the open ones in opening order, the
// closed ones until their last message, and what reaches them after the
// opening (pool refills, a selected symbol's chart, ticks, the close at the
// end). A part of MarketWatchController, which keeps the names the window
// calls.

#include <memory>
#include <string>
#include <vector>

#include "market/market_watch_controller.h"

namespace quorvel::market {

class DetachedWatchWindows {
 public:
  DetachedWatchWindows(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame);

  void RefillDetachWindows(int family, const ZndpPool& pool);
  // A detached window's chart at the symbol's bars of `period_index` (5
  // minutes unless the chart keeps a period of its own), with a quote feed.
  void ShowSymbolOnDetachedChart(CKLineCharts* chart, const std::string& symbol, const std::string& name,
                                 int decimals, int period_index = 1);
  void ApplyQuoteToDetachWindows(const T_TickData& tick,
                                 const quorvel::mainframe::MarketQuoteSnapshot& quote);
  void CloseDetachWindows();

  std::vector<std::shared_ptr<CZndpDetachWindow>> detach_windows_;
  std::vector<std::shared_ptr<CZndpDetachWindow>> closing_windows_;

 private:
  MarketWatchController& owner_;
  quorvel::mainframe::CMainFrame& frame_;
};

}  // namespace quorvel::market
