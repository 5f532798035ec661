/*
 * Keeps one account's totals, orders and per-symbol positions behind a single mutex. An
 * authorisation snapshot replaces the whole state, while a price update touches one symbol; both
 * finish by recalculating the totals from the positions. Methods ending in Locked take no lock
 * themselves and rely on the caller holding the mutex, which is not taken twice. Readers get
 * copies made under the lock.
 */
#include "net/strategy_ledger.h"

void StrategyLedger::ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) {
  std::lock_guard lock(mutex_);
  // An authorisation is the whole account: start from nothing, keep only prices.
  std::map<std::string, LedgerPosition> old_positions = std::move(positions_);
  // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
  positions_.clear();
  orders_.clear();
  order_map_.clear();
  totals_ = LedgerTotals{};

  const AuthBalance& b = snapshot.balance;
  totals_.starting_cash = b.init_cash;
  totals_.available_cash = b.balance;
  totals_.prev_balance = b.prev_balance;
  totals_.prev_week_balance = b.prev_week_balance;
  totals_.prev_month_balance = b.prev_month_balance;
  totals_.market_value = b.margin;
  totals_.close_pnl = b.close_pl;
  // RecalculateLocked rewrites close_pnl and commission on each pass as the position sums plus
  // these carried amounts. Without them the account's own figures would vanish at the end of this
  // method.
  totals_.carried_close_pnl = b.close_pl;
  totals_.commission = b.commission;
  totals_.carried_commission = b.commission;

  // Finds or creates the entry, and a new one inherits the price and multiplier known before the
  // snapshot. Otherwise its open P/L would read zero until the next UpdatePrice. Symbols the
  // snapshot doesn't mention are dropped, price included.
  const auto position_of = [&](const std::string& symbol) -> LedgerPosition& {
    auto [it, inserted] = positions_.try_emplace(symbol);
    if (inserted) {
      it->second.symbol = symbol;
      auto old = old_positions.find(symbol);
      if (old != old_positions.end()) {
        it->second.last_price = old->second.last_price;
        it->second.multiplier = old->second.multiplier;
      }
    }
    return it->second;
  };

  for (const auto& order : snapshot.orders) {
    position_of(order->symbol);
    orders_.push_back(order);
    // For a repeated order id the map keeps the last order, while orders_ keeps them all.
    order_map_[order->orderid] = order;
  }
  for (const auto& holding : snapshot.open_holdings) {
    LedgerPosition& position = position_of(holding->symbol);
    (holding->buysell == 0 ? position.long_open_holdings : position.short_open_holdings).push_back(holding);
    position.orders.push_back(holding);
  }
  for (const auto& trade : snapshot.closed_trades) position_of(trade.symbol).closed_trades.push_back(trade);
  for (const auto& p : snapshot.positions) {
    LedgerPosition& position = position_of(p.symbol);
    // Positions mark their side with 66 or 83, unlike the holdings above, which test for 0.
    // Another value still creates the symbol's entry but fills neither side.
    if (p.buysell == 66) {
      position.long_qty = position.long_available_qty = p.volume;
      position.long_avg_price = p.avg_price;
      position.long_margin = p.used_margin;
    } else if (p.buysell == 83) {
      position.short_qty = position.short_available_qty = p.volume;
      position.short_avg_price = p.avg_price;
      position.short_margin = p.used_margin;
    }
  }
  RecalculateLocked();
}

void StrategyLedger::UpdatePrice(const std::string& symbol, double last_price, double multiplier) {
  std::lock_guard lock(mutex_);
  LedgerPosition& position = GetPositionLocked(symbol);
  position.last_price = last_price;
  // A multiplier of zero or less leaves the stored one in force.
  if (multiplier > 0) position.multiplier = multiplier;
  RecalculateLocked();
}

LedgerPosition& StrategyLedger::GetPositionLocked(const std::string& symbol) {
  auto [it, inserted] = positions_.try_emplace(symbol);
  if (inserted) it->second.symbol = symbol;
  return it->second;
}

void StrategyLedger::RecalculateLocked() {
  double pnl_sum = 0, open_pnl = 0, close_pnl = 0, margin = 0, commission = 0;
  for (auto& [symbol, p] : positions_) {
    // Without a price the open P/L is unknown, not a loss of the whole cost.
    if (p.last_price > 0) {
      // Long 2 at 100 with price 105 and multiplier 10 gives (105 - 100) * 2 * 10 = 100; the same
      // short position gives -100.
      p.long_open_pnl = (p.last_price - p.long_avg_price) * p.long_qty * p.multiplier;
      p.short_open_pnl = (p.short_avg_price - p.last_price) * p.short_qty * p.multiplier;
    } else {
      p.long_open_pnl = 0;
      p.short_open_pnl = 0;
    }
    pnl_sum += p.long_open_pnl + p.long_close_pnl - p.long_commission + p.short_open_pnl + p.short_close_pnl -
               p.short_commission;
    open_pnl += p.long_open_pnl + p.short_open_pnl;
    close_pnl += p.long_close_pnl + p.short_close_pnl;
    margin += p.long_margin + p.short_margin;
    commission += p.long_commission + p.short_commission;
  }
  totals_.total_value = totals_.starting_cash + pnl_sum;
  totals_.open_pnl = open_pnl;
  totals_.close_pnl = close_pnl + totals_.carried_close_pnl;
  totals_.market_value = margin;
  totals_.commission = commission + totals_.carried_commission;
  // Percentage of total value not held as available cash: 75,000 available of 100,000 gives 25.
  // The threshold avoids dividing by a zero or negative total.
  totals_.position =
      totals_.total_value > 1e-9 ? 100.0 - totals_.available_cash / totals_.total_value * 100.0 : 0.0;
}

LedgerTotals StrategyLedger::Totals() const {
  std::lock_guard lock(mutex_);
  return totals_;
}

// The vector is a copy, but its pointers lead to the same orders the ledger holds.
std::vector<Py_StrategyOrderPtr> StrategyLedger::Orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

Py_StrategyOrderPtr StrategyLedger::Order(int32_t orderid) const {
  std::lock_guard lock(mutex_);
  auto it = order_map_.find(orderid);
  return it == order_map_.end() ? nullptr : it->second;
}

LedgerPosition StrategyLedger::Position(const std::string& symbol) const {
  std::lock_guard lock(mutex_);
  auto it = positions_.find(symbol);
  // An unknown symbol yields a default position and, unlike UpdatePrice, adds no entry.
  return it == positions_.end() ? LedgerPosition{} : it->second;
}

size_t StrategyLedger::PositionCount() const {
  std::lock_guard lock(mutex_);
  return positions_.size();
}
