#pragma once
// The records the IB side exchanges with the gateway: contracts, orders,
// order states, executions, positions, and the strategy order book's records.

#include <cstdint>
#include <string>

namespace quorvel::gateway::ib {

struct IbContract {
  int64_t contract_id = 0;
  std::string symbol;
  std::string sec_type;
  std::string last_trade_date;
  double strike = 0;
  std::string right;
  std::string multiplier;
  std::string exchange;
  std::string primary_exchange;
  std::string currency;
  std::string local_symbol;
  std::string trading_class;
  bool include_expired = false;
  std::string sec_id_type;
  std::string sec_id;
};

struct IbOrderParams {
  int32_t order_id = 0;
  int32_t client_id = 0;
  int64_t perm_id = 0;
  std::string action;  // "BUY" or "SELL"
  double total_quantity = 0;
  std::string order_type;  // "LMT" or "MKT"
  double limit_price = 0;
  double aux_price = 0;
  std::string order_ref;  // the gateway's own reference, stable per investor across restarts
};

struct IbOrderState {
  std::string status;
  std::string init_margin_before, maint_margin_before, equity_with_loan_before;
  std::string init_margin_change, maint_margin_change, equity_with_loan_change;
  std::string init_margin_after, maint_margin_after, equity_with_loan_after;
  double commission = 0;
  double min_commission = 0;
  double max_commission = 0;
  std::string commission_currency;
  std::string warning_text;
};

struct stIBOrder {
  int32_t order_id = 0;
  std::string client_order_id;
  IbContract contract;
  IbOrderParams order;
  IbOrderState state;
  double filled = 0;
  double remaining = 0;
  double avg_fill_price = 0;
  int64_t last_update_ms = 0;
};

struct IbExecution {
  std::string exec_id;
  std::string time;
  double shares = 0;
  double price = 0;
  int32_t order_id = 0;
  double cumulative = 0;  // the order's filled quantity after this execution
  std::string order_ref;
};

struct IbContractDetails {
  IbContract contract;
};

struct IbPositionRow {
  std::string symbol;
  std::string sec_type;
  double position = 0;
  double avg_cost = 0;
  double price = 0;  // not shown
  double market_value = 0;
  double unrealized_pnl = 0;
};

// A strategy order as the IB order book keeps it (one row of `strategy_orders`).
struct stStrategyOrder {
  int32_t strategy_id = 1;
  int32_t order_id = 0;
  std::string symbol;
  std::string sec_type;
  std::string exchange;
  std::string currency;
  char buy_sell = 'B';
  char open_close = 'O';
  double price = 0;
  double qty = 0;
  int32_t ib_order_id = 0;
  std::string client_order_id;
  std::string order_key1;
  std::string order_key2;
  double volume_traded = 0;
  double volume_total = 0;
  std::string order_status;
  std::string status_msg;
  double trade_price = 0;
  double trade_qty = 0;
  int64_t trade_time = 0;
  // Taken back from IB's executions alone, which tell neither side nor size: pushed with
  // neither, so the trading centre takes its own record's.
  bool shape_unknown = false;
};

struct stStrategyInfo {
  int32_t strategy_id = 0;
  int32_t last_order_id = 0;
};

}  // namespace quorvel::gateway::ib
