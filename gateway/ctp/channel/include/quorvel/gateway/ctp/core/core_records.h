#pragma once
// Records of the CTP order core and what it publishes on the gateway's event bus.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ctp_api/trader_records.h"

namespace quorvel::gateway::ctp {

// Connection state for the status strip: index 0 CTP front, 1 quote server,
// 2 strategy router, 3 message centre; status 0 none, 1 connecting, 2 connected, 3 failed.
struct stServerStatus {
  int32_t index = 0;
  int32_t status = 0;
};

struct stStrategyOrder {
  int32_t strategy_id = 0;
  int32_t order_id = 0;
  std::string symbol;
  int32_t buy_sell = 0;
  int32_t open_close = 0;
  double price = 0;
  int32_t qty = 0;
  int32_t front_id = 0;
  int32_t session_id = 0;
  int32_t order_ref = 0;
  std::string order_key;
  std::string ctp_key;
  std::string exchange_key;
  std::string exchange_id;
  int32_t volume_traded = 0;
  int32_t volume_total = 0;
  int8_t order_status = 0;
  std::string status_msg;
  std::string cancel_time;
  std::string trading_day;
  double trade_price = 0;
  int32_t trade_qty = 0;
  std::string trade_date;
  std::string trade_time;
};

struct stStrategyInfo {
  int32_t strategy_id = 0;
  int32_t last_order_id = 0;
};

struct stChangeSymbolPrice {
  double last_price = 0, bid_price1 = 0, ask_price1 = 0, upper_limit = 0, lower_limit = 0, price_tick = 0;
  int32_t decimals = 0;
};
struct stUpdateSymbolPrice : stChangeSymbolPrice {};

// Keys of the details whose floating P/L changed, with copies of those
// details as they now stand (the window never reads the core's own records).
struct stFlushPositionDetailPL {
  std::vector<std::string> trade_ids;
  std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>> details;
};

// Settings handed to the core and the session at each service start.
struct GatewaySettings {
  bool keep_7x24 = false;
  bool data_center_enabled = false;
  std::string data_center_address;
};

}  // namespace quorvel::gateway::ctp
