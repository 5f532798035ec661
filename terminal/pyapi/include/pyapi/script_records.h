#pragma once
// Records only the scripting interface shows: what a callback's `Context`
// holds, and the trading centre's live-order view. No Python here.

#include <cstdint>
#include <string>
#include <vector>

#include "strategy/ledger_records.h"

namespace quorvel::strategy {
class StrategyPortfolio;
}

namespace quorvel::pyapi {

// The portfolio as a script reads it: the figures and the position list at
// the moment of the snapshot. Positions stay shared with the ledger; the
// order book is not copied, so a snapshot costs the same after 2,000 orders.
struct PortfolioSnapshot {
  double starting_cash = 0;
  double available_cash = 0;
  double opening_balance = 0;
  bool cash_locked = false;
  double total_value = 0;
  double positions_value = 0;
  double open_pnl = 0;
  double close_pnl = 0;
  double commission = 0;
  double position = 0;
  double prev_balance = 0;
  double prev_week_balance = 0;
  double prev_month_balance = 0;
  std::vector<strategy::PositionPtr> positions;  // creation order

  static PortfolioSnapshot Of(const strategy::StrategyPortfolio& portfolio);
  // The script's `init_starting_cash`: on this snapshot only.
  void InitStartingCash(double value);
  // `positions`/`long_positions` (long) and `short_positions` as Position rows.
  std::vector<strategy::Position> PositionRows(bool long_side) const;
};

// A callback's `Context`: the strategy clock and the portfolio. A deferred
// context (the replay's callbacks) copies the portfolio only when the script
// first reads it, or before a script function reaches the ledger, so a
// callback that reads nothing costs no copy and still sees the figures as
// they stood at the call, until an order of its own changes them.
struct ContextSnapshot {
  int64_t timestamp = 0;  // wall-clock seconds of the exchanges' clock

  ContextSnapshot() = default;
  ContextSnapshot(const ContextSnapshot& other);
  ContextSnapshot& operator=(const ContextSnapshot& other);
  ~ContextSnapshot();

  // The running strategy's context now (an empty portfolio without one).
  static ContextSnapshot Take();
  // Take, with the account's totals first recomputed at the last prices: what
  // the replay's callbacks see (init sees the totals as they stand).
  static ContextSnapshot TakeMarked();
  // This object re-armed as TakeMarked would fill it, the portfolio copy
  // deferred; an earlier deferred context is taken first.
  void DeferMarked();
  // The deferred context's portfolio, if one waits, copied now.
  static void TakeDeferred();
  // The running callback's context copies the portfolio again: after an
  // order, the script reads the cash and positions that order left.
  static void RefreshCurrent();

  PortfolioSnapshot& Portfolio();

 private:
  void CopyPortfolio();

  PortfolioSnapshot portfolio_;
  bool deferred_ = false;
};

// A live order of the trading centre as the order client reports it.
struct StrategyOrder {
  int32_t strategy_id = 0;
  int32_t order_id = 0;
  std::string symbol;
  int32_t buy_sell = 0;
  int32_t open_close = 0;
  double price = 0;
  int32_t qty = 0;
  int32_t volume_traded = 0;
  int32_t volume_total = 0;
  char order_status = '0';
  std::string status_msg;
};

}  // namespace quorvel::pyapi
