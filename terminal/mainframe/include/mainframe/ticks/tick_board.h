#pragma once
// The main window's tick tables: the newest tick per symbol, the last 30
// ticks per symbol and the leading quote part per symbol. Filled by the
// WM_USER+101 handler on the UI thread; read by the UI tick and the panels.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mainframe/ticks/quote_snapshot.h"
#include "net/market_records.h"

namespace quorvel::mainframe {

using TickPtr = std::shared_ptr<const T_TickData>;

class TickBoard {
 public:
  static constexpr size_t kHistoryLimit = 30;

  // Records the tick; returns its snapshot (with the stock's derived figures
  // when `stock` is given).
  MarketQuoteSnapshot Record(TickPtr tick, const stStocks* stock);

  const std::map<std::string, TickPtr>& latestTicks() const { return latest_ticks_; }
  // Lookups never insert.
  TickPtr Latest(const std::string& symbol) const;
  const std::vector<TickPtr>* History(const std::string& symbol) const;
  const HandicapQuote* Handicap(const std::string& symbol) const;

  // Symbols whose newest tick arrived since the last TakeDirty.
  std::vector<std::string> TakeDirty();
  // The same as a set, without copying the symbols.
  std::unordered_set<std::string> TakeDirtySet();
  size_t DirtyCount() const { return dirty_.size(); }

 private:
  std::map<std::string, TickPtr> latest_ticks_;
  std::unordered_map<std::string, std::vector<TickPtr>> tick_history_;
  std::unordered_map<std::string, HandicapQuote> handicap_quotes_;
  std::unordered_set<std::string> dirty_;
};

}  // namespace quorvel::mainframe
