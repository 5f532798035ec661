#pragma once
// One pool list of the market watch as the controller keeps it.

#include <string>
#include <vector>

#include "mainframe/ticks/quote_row_table.h"
#include "market/market_watch_controller.h"

namespace quorvel::market {

inline constexpr int kZndpFamilies = 4;  // A-share, futures, HK, live
inline constexpr const char* kFamilyWords[kZndpFamilies] = {"stocks", "futures", "stocks.hk", "livetrading"};

inline quorvel::mainframe::QuoteListKind FamilyKind(int family) {
  using quorvel::mainframe::QuoteListKind;
  switch (family) {
    case kZndpFutures: return QuoteListKind::kZndpFutures;
    case kZndpHkStocks: return QuoteListKind::kZndpHkStocks;
    default: return QuoteListKind::kZndpStocks;
  }
}

struct MarketWatchController::PoolList {
  std::string name;         // "window.zndp.list{n}.{word}"
  std::string count_name;   // "label.zndp.list{n}.{word}"
  std::string amount_name;  // count_name + ".amount"
  zov::uikit::CListUI* list = nullptr;
  zov::uikit::CLabelUI* count = nullptr;
  std::vector<stSortRowData> sort_rows;  // fill order until the first sort
  quorvel::mainframe::QuoteRowTable* table = nullptr;
};

}  // namespace quorvel::market
