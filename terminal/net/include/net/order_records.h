#pragma once
// The order record and the pair record. The service clients fill them from
// replies and pushes; the strategy engine books them into its portfolio and
// hands the same records to the scripts.

#include <cstdint>
#include <memory>
#include <string>

// One order; an opening order is also the lot it opened.
struct Py_StrategyOrder {
  int32_t strategy_id = 0;  // 0: not yet given
  std::string symbol;       // exchange-prefixed code
  std::string name;         // display name; empty when unknown
  std::string exchange;     // exchange id; empty when unknown
  std::string datetime;     // "%Y-%m-%d %H:%M:%S" of `timestamp`, or "--"
  int64_t timestamp = 0;    // seconds
  std::string openclose;    // "O" or "C"
  int32_t orderid = 0;
  int32_t buysell = 0;           // 0 buy, 1 sell
  int32_t qty = 0;               // asked for
  double price = 0;              // limit price asked; 0 for a market order
  double trade_price = 0;        // average fill price; 0 before a fill
  int32_t traded_qty = 0;        // filled so far
  double commission = 0;         // in the account currency
  int32_t available_qty = 0;     // lot: still open; close: still to close
  int32_t avl_sell_qty = 0;      // lot: closable now
  int32_t real_sell_qty = 0;     // close: actually closed
  double close_profit_loss = 0;  // close: realised profit or loss, account currency
  int32_t max_profit = 0;        // lot: best excursion in price ticks
  int32_t max_loss = 0;          // lot: worst excursion in price ticks
  int32_t status = 0;            // 0 booked, 2 partly filled, 3 filled
  std::string status_msg;        // from the services; empty for simulated orders
  std::string remark;
};
using Py_StrategyOrderPtr = std::shared_ptr<Py_StrategyOrder>;

// A finished lot with the close that finished it.
struct StrategyOpenCloseOrder {
  std::string symbol;
  std::string name;
  std::string exchange;
  int32_t open_side = 0;  // the lot's buysell: 0 buy, 1 sell
  int32_t open_order_id = 0;
  float open_price = 0;  // fill price of the lot
  int32_t open_qty = 0;
  std::string open_datetime;  // "%Y-%m-%d %H:%M:%S"
  int64_t open_time = 0;      // seconds
  int32_t close_order_id = 0;
  float close_price = 0;  // fill price of the close
  int32_t close_qty = 0;
  std::string close_datetime;  // "%Y-%m-%d %H:%M:%S"
  int64_t close_time = 0;      // seconds
  double profit = 0;           // realised, account currency
  double commission = 0;       // round trip
  int32_t max_profit = 0;
  int32_t max_loss = 0;
};
