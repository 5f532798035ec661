#pragma once
// A backtest strategy in a sandbox data centre with its orders, balance and
// daily results, for the tests that select it.

#include <fmt/format.h>

#include <string>

#include "sandbox/sandbox.h"

namespace quorvel::mainframe::testing {

// Creates the strategy and stores `orders` orders of sh600000, a balance
// with 10% profit on 1,000,000 and `days` days that sum to that profit.
inline int32_t AddDemoBacktest(sandbox::Sandbox& box, const std::string& name, int orders, int days) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.name = name;
  record.run_type = 1;
  const int32_t id = box.state().CreateStrategy(record).strategy_id;
  box.state().UpdateRecords(id, [orders, days](sandbox::StrategyRecords& r) {
    for (int i = 0; i < orders; ++i) {
      datacenter::StrategyOrder order;
      order.set_order_id(i + 1);
      order.set_symbol("sh600000");
      order.set_price(10);
      order.set_volume(100);
      r.backtest_orders.push_back(order);
    }
    datacenter::UpdateBacktestSummaryReq summary;
    summary.set_init_cash(1e6);
    summary.set_equity(1.1e6);
    summary.set_profit(1e5);
    r.backtest_summary = summary;
    datacenter::UpdateBacktestReturnsReq returns;
    returns.set_init_cash(1e6);
    for (int d = 0; d < days; ++d) {
      auto* item = returns.add_daily_pl_list();
      item->set_trade_day(fmt::format("2024{:04d}", d + 102));
      item->set_long_pl(1e5 / days);
    }
    r.backtest_returns = returns;
  });
  return id;
}

}  // namespace quorvel::mainframe::testing
