#pragma once
// The live ledger of a strategy as an authorisation loads it: balance,
// orders, open holdings, closed trades and positions. `IStrategyLedger` is
// what the order client writes to; the strategy engine's portfolio
// implements it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/order_records.h"
#include "net/service_records.h"  // T_Position

// Balance fields an authorisation carries.
struct AuthBalance {
  double init_cash = 0;
  double balance = 0;
  double prev_balance = 0;
  double prev_week_balance = 0;
  double prev_month_balance = 0;
  double margin = 0;
  double close_pl = 0;
  double commission = 0;
};

// Everything one authorisation reply holds, already turned into terminal records.
struct StrategyAuthSnapshot {
  int32_t strategy_id = 0;
  int32_t max_orderid = 0;
  AuthBalance balance;
  std::vector<Py_StrategyOrderPtr> orders;
  std::vector<Py_StrategyOrderPtr> open_holdings;  // from holds with openclose 'O'
  std::vector<StrategyOpenCloseOrder> closed_trades;  // from holds with openclose 'C'
  std::vector<T_Position> positions;
};

class IStrategyLedger {
 public:
  virtual ~IStrategyLedger() = default;
  // Replaces the ledger's contents with the authorisation's (never adds to them).
  virtual void ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) = 0;
};
