#pragma once
// Records the service clients fill from replies and hand to the pages, the
// strategy engine and the scripting interface. Field names follow the
// message fields they come from.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "net/order_records.h"  // Py_StrategyOrder

// A strategy's account and performance summary (data centre).
struct T_Balance {
  double init_cash = 0;
  double balance = 0;
  double prev_equity = 0;
  double prev_week_equity = 0;
  double prev_month_equity = 0;
  double equity = 0;
  double margin = 0;
  double frozen = 0;
  double float_pl = 0;
  double close_pl = 0;
  double commission = 0;
  double today_init_total_assets = 0;
  double today_close_pl = 0;
  double today_commission = 0;
  double profit = 0;
  double position = 0;
  int32_t trade_days = 0;
  int32_t profit_days = 0;
  int32_t loss_days = 0;
  int32_t trade_count = 0;
  std::string start_dt;
  std::string end_dt;
  int32_t long_count = 0;
  int32_t short_count = 0;
  std::string backtest_times;
  double max_drawdown = 0;
  double profit_loss_ratio = 0;
  double win_ratio = 0;
  double annual_return = 0;
  double annual_volatility = 0;
  double sharpe_ratio = 0;
  double alpha = 0;
  double beta = 0;
};

// One hold or one closed position. openclose/buysell keep the services'
// character codes ('O'/'C', 'B'/'S'); times are seconds, 0 when unknown.
struct T_Hold {
  int32_t order_id = 0;
  std::string symbol;
  int32_t multiplier = 0;
  int32_t openclose = 0;
  int32_t buysell = 0;
  int32_t open_volume = 0;
  int64_t open_time = 0;
  double open_price = 0;
  int64_t close_time = 0;
  double close_price = 0;
  int32_t close_volume = 0;
  double commission = 0;
  double profit = 0;
  double stop_loss = 0;
  double target_profit = 0;
  int64_t expiration = 0;
  double swaps = 0;
  double taxes = 0;
  int32_t reason = 0;
  int64_t modify_time = 0;
};

// One position of a strategy on one side.
struct T_Position {
  int32_t position_id = 0;
  std::string symbol;
  int32_t buysell = 0;
  int32_t multiplier = 0;
  int32_t volume = 0;
  double avg_price = 0;
  double used_margin = 0;
  int32_t freeze_volume = 0;
  double float_pnl = 0;
};

// One strategy or investor log line.
struct stStrategyLog {
  int64_t timestamp = 0;
  int32_t level = 0;
  std::string text;
};

// One day of profit and loss.
struct DailyPlEntry {
  std::string trade_day;
  int32_t strategy_id = 0;
  double long_pl = 0;
  double short_pl = 0;
  double commission = 0;
  // A stored backtest's benchmark return at the day's end against the run's
  // start; NaN when the record has none (no benchmark, or another list).
  double benchmark_return = std::numeric_limits<double>::quiet_NaN();
};

// Result of a background service call handed back to a window.
struct [[nodiscard]] GrpcBoolResult {
  bool ok = false;
  std::string message;  // reply text on success where there is one, else the error text
  int kind = 0;         // which request this answers, copied from the poster
};

// One open holding as the scripting interface shows it.
struct OpenHoldInfo {
  int32_t order_id = 0;
  std::string symbol;
  int32_t buysell = 0;
  int32_t multiplier = 0;
  int64_t open_time = 0;
  int32_t open_volume = 0;
  int32_t close_volume = 0;
  int32_t available_volume = 0;
  double open_price = 0;
  double open_margin = 0;
  double stop_loss = 0;
  double target_profit = 0;
  double commission = 0;
  double profit = 0;
};
