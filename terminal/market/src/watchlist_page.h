#pragma once
// The watchlist page's state: key 22's groups, the symbol last written to
// key 42 and the rows of the list "universe_list.watchlist". A part of
// MarketWatchController, which keeps the names the window calls.

#include <map>
#include <string>

#include "market/market_watch_controller.h"
#include "market/watchlist_groups.h"

namespace quorvel::market {

class WatchlistPage {
 public:
  WatchlistPage(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame);

  void RegisterWatchlistRoutes();
  WatchlistGroup* ActiveWatchlistGroup();

  WatchlistGroups watchlist_;
  std::string last_viewed_symbol_;  // as last written to key 42
  std::map<std::string, zov::uikit::CControlUI*> watchlist_rows_;

 private:
  MarketWatchController& owner_;
  quorvel::mainframe::CMainFrame& frame_;
};

}  // namespace quorvel::market
