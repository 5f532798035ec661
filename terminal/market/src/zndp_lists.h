#pragma once
// The market watch's pool lists: the loads of every market (off the UI
// thread, latest request per market wins), the stored pools, the four lists
// of each market with their sort, the universe, foreign and HK-futures lists'
// controls, and the symbol table the rows are titled from. A part of
// MarketWatchController, which keeps the names the window calls.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "market/market_watch_controller.h"

namespace quorvel::market {

class ZndpLists {
 public:
  struct PoolList;
  struct LoadCounters {
    std::array<std::atomic<uint64_t>, kZndpMarketCount> latest{};
  };

  ZndpLists(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame);
  ~ZndpLists();

  void PostPoolLoad(int market, const std::string& pool_type, bool initial);
  void FillPoolLists(int family, const ZndpPool& pool, int filter_index);
  // Gives a pool's symbols outside the start-up set (bond futures, for one)
  // their names and a place in the quote subscription.
  void QuotePoolSymbols(const ZndpPool& pool);
  // Numbered rows of the market-symbol table's records of `markets`, priced by the UI tick.
  size_t FillMarketSymbolList(zov::uikit::CListUI* list, const std::string& list_name,
                              const std::vector<int32_t>& markets);
  void FindPoolLists(int family);
  bool SortRows(PoolList& list);
  void RefreshSortValues(PoolList& list);
  double SortSum(const PoolList& list) const;
  PoolList& List(int family, int index) { return *pool_lists_[family * 4 + index]; }
  int PriceDigits(const std::string& symbol) const;
  std::string DisplayName(const std::string& symbol) const;
  std::string Industry(const std::string& symbol) const;
  void SetLiveMode(bool on);
  void LoadLivePool();

  std::shared_ptr<LoadCounters> counters_;
  std::array<ZndpPool, kZndpMarketCount> stored_pools_;
  std::array<int, kZndpMarketCount> period_indices_{};
  std::array<bool, kZndpMarketCount> pending_initial_{};
  std::array<bool, kZndpMarketCount> pool_failing_{};  // the last load of that market failed
  std::shared_ptr<const std::map<std::string, quorvel::strategy::SymbolDataPtr>> symbols_;
  int filter_index_ = 0;
  bool live_pool_mode_ = false;
  std::vector<std::unique_ptr<PoolList>> pool_lists_;  // A-share, futures, HK, live; four each
  std::vector<std::function<void(int, const ZndpPool&)>> pool_observers_;
  zov::uikit::CListUI* foreign_list_ = nullptr;
  zov::uikit::CListUI* hk_futures_list_ = nullptr;
  bool hot_topics_filled_ = false;  // the hot-topic panel is filled once per window

 private:
  MarketWatchController& owner_;
  quorvel::mainframe::CMainFrame& frame_;
};

}  // namespace quorvel::market
