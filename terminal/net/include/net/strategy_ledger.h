#pragma once
// The live ledger of a strategy as an authorisation loads it: balance,
// orders, open holdings, closed trades and positions. `IStrategyLedger` is
// what the order client writes to; the strategy engine's portfolio
// implements it. `StrategyLedger` is a complete in-memory implementation.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/service_records.h"

// Closed trade of a position.
struct StrategyOpenCloseOrder {
  std::string symbol;
  int32_t side = 0;  // 0 buy, 1 sell
  float open_price = 0;
  float close_price = 0;
  int32_t open_volume = 0;
  int32_t close_volume = 0;
  int64_t open_time = 0;
  int64_t close_time = 0;
  std::string open_time_text;   // "%Y-%m-%d %H:%M:%S" UTC
  std::string close_time_text;
  double profit = 0;
  double commission = 0;
};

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

// One symbol of the ledger.
struct LedgerPosition {
  std::string symbol;
  double multiplier = 1.0;
  double last_price = 0;  // 0 until a quote arrives
  int32_t long_qty = 0;
  int32_t long_available_qty = 0;
  double long_avg_price = 0;
  double long_margin = 0;
  double long_open_pnl = 0;
  double long_close_pnl = 0;
  double long_commission = 0;
  int32_t short_qty = 0;
  int32_t short_available_qty = 0;
  double short_avg_price = 0;
  double short_margin = 0;
  double short_open_pnl = 0;
  double short_close_pnl = 0;
  double short_commission = 0;
  std::vector<Py_StrategyOrderPtr> long_open_holdings;
  std::vector<Py_StrategyOrderPtr> short_open_holdings;
  std::vector<Py_StrategyOrderPtr> orders;
  std::vector<StrategyOpenCloseOrder> closed_trades;
};

struct LedgerTotals {
  double starting_cash = 0;
  double available_cash = 0;
  double prev_balance = 0;
  double prev_week_balance = 0;
  double prev_month_balance = 0;
  double market_value = 0;
  double close_pnl = 0;
  double carried_close_pnl = 0;
  double commission = 0;
  double carried_commission = 0;
  double total_value = 0;
  double open_pnl = 0;
  double position = 0;  // percent of total value in use
};

class StrategyLedger final : public IStrategyLedger {
 public:
  void ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) override;
  // Sets a symbol's last price (and multiplier when above 0) and recalculates.
  void UpdatePrice(const std::string& symbol, double last_price, double multiplier = 0);

  LedgerTotals Totals() const;
  std::vector<Py_StrategyOrderPtr> Orders() const;
  Py_StrategyOrderPtr Order(int32_t orderid) const;
  // Copy of one position; a default one when the symbol is unknown.
  LedgerPosition Position(const std::string& symbol) const;
  size_t PositionCount() const;

 private:
  LedgerPosition& GetPositionLocked(const std::string& symbol);
  void RecalculateLocked();

  mutable std::mutex mutex_;
  LedgerTotals totals_;
  std::vector<Py_StrategyOrderPtr> orders_;
  std::map<int32_t, Py_StrategyOrderPtr> order_map_;
  std::map<std::string, LedgerPosition> positions_;
};
