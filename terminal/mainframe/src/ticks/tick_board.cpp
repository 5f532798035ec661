/*
 * Keeps the latest tick, a bounded history and the leading quote of each symbol, all written by
 * Record. The lookups return null for a symbol that has had no tick.
 */
#include "mainframe/ticks/tick_board.h"

namespace quorvel::mainframe {

MarketQuoteSnapshot TickBoard::Record(TickPtr tick, const stStocks* stock) {
  const std::string& symbol = tick->symbol;
  MarketQuoteSnapshot snapshot = SnapshotFromTick(*tick);
  if (stock != nullptr) ComputeQuoteRowMetrics(*stock, symbol, snapshot);
  handicap_quotes_[symbol] = LeadingPart(snapshot);
  auto& history = tick_history_[symbol];
  history.push_back(tick);
  // Drops the oldest ticks from the front.
  if (history.size() > kHistoryLimit) history.erase(history.begin(), history.end() - kHistoryLimit);
  dirty_.insert(symbol);
  // The move comes last because symbol refers into the tick; the object itself lives on in this
  // map.
  latest_ticks_[symbol] = std::move(tick);
  return snapshot;
}

TickPtr TickBoard::Latest(const std::string& symbol) const {
  auto it = latest_ticks_.find(symbol);
  return it == latest_ticks_.end() ? nullptr : it->second;
}

const std::vector<TickPtr>* TickBoard::History(const std::string& symbol) const {
  auto it = tick_history_.find(symbol);
  return it == tick_history_.end() ? nullptr : &it->second;
}

const HandicapQuote* TickBoard::Handicap(const std::string& symbol) const {
  auto it = handicap_quotes_.find(symbol);
  return it == handicap_quotes_.end() ? nullptr : &it->second;
}

// Both take methods empty the same set, so a changed symbol goes to whichever is called first.
std::unordered_set<std::string> TickBoard::TakeDirtySet() {
  std::unordered_set<std::string> symbols;
  symbols.swap(dirty_);
  return symbols;
}

std::vector<std::string> TickBoard::TakeDirty() {
  std::vector<std::string> symbols(dirty_.begin(), dirty_.end());
  dirty_.clear();
  return symbols;
}

}  // namespace quorvel::mainframe
