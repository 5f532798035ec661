#pragma once
// stQmtOrder: one order of the strategy-router order core, shared by the MT5
// and QMT gateways.

#include <cstdint>
#include <string>

namespace quorvel::gateway::router_core {

struct stQmtOrder {
  int32_t strategy_id = 0;  // 0 for window orders
  int32_t order_id = 0;     // router order id; window orders from 900000001
  int32_t external_id = 0;  // gateway-wide number given to the adapter, from 1
  std::string symbol;       // stored form: prefixed stock code, else the request text
  int32_t buy_sell = 0;     // 'B' (66) or 'S' (83); router orders keep the router's code
  int32_t open_close = 0;   // the router's open/close code, 0 when it sent none
  double price = 0.0;
  int32_t qty = 0;           // MT5: hundredths of a lot
  std::string order_type;    // the router's type, "LMT" when it sent none
  std::string qmt_order_id;  // broker-side number, empty until known
  int32_t volume_traded = 0;
  int32_t volume_total = 0;
  std::string status;  // "Pending" at creation
  std::string status_msg;
  double trade_price = 0.0;
  int32_t trade_qty = 0;
  std::string create_time;  // 2026-Dec-16 09:31:05.123456
};

}  // namespace quorvel::gateway::router_core
