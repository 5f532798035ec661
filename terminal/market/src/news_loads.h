#pragma once
// The market watch's news loads: each window's load counter (the newest
// load of a window supersedes only its own), its link table and the symbol
// each detached live-trading window's panel shows. A part of
// MarketWatchController, which keeps the names the window calls.

#include <map>
#include <memory>
#include <string>

#include "market/market_watch_controller.h"

namespace quorvel::market {

class NewsLoads {
 public:
  NewsLoads(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame);

  void PostNewsLoad(const void* window, const std::string& symbol);
  void RegisterNewsRoutes();

  std::shared_ptr<NewsLoadCounters> news_counters_;
  std::map<const void*, std::map<std::string, std::string>> news_links_;
  std::map<const void*, std::string> news_symbols_;

 private:
  MarketWatchController& owner_;
  quorvel::mainframe::CMainFrame& frame_;
};

}  // namespace quorvel::market
