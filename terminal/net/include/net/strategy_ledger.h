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

namespace quorvel::net {

// Balance fields an authorisation carries; money in the account currency,
// 0 when the service sent none.
struct AuthBalance {
  double init_cash = 0;           // cash the strategy started with
  double balance = 0;             // current balance (cash, margin excluded)
  double prev_balance = 0;        // balance at the previous day's close
  double prev_week_balance = 0;   // balance at the previous week's close
  double prev_month_balance = 0;  // balance at the previous month's close
  double margin = 0;              // margin held by open positions
  double close_pl = 0;            // profit or loss of closed trades
  double commission = 0;          // commission paid so far
};

// Everything one authorisation reply holds, already turned into terminal records.
struct StrategyAuthSnapshot {
  int32_t strategy_id = 0;  // 0: the authorisation named none
  int32_t max_orderid = 0;  // highest order id the service has seen; new ids count on from it
  AuthBalance balance;
  std::vector<Py_StrategyOrderPtr> orders;
  std::vector<Py_StrategyOrderPtr> open_holdings;     // from holds with openclose 'O'
  std::vector<StrategyOpenCloseOrder> closed_trades;  // from holds with openclose 'C'
  std::vector<T_Position> positions;
};

class IStrategyLedger {
 public:
  virtual ~IStrategyLedger() = default;
  // Replaces the ledger's contents with the authorisation's (never adds to them).
  virtual void ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) = 0;
};

}  // namespace quorvel::net
