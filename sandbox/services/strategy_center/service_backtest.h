#pragma once
// The backtest the sandbox's strategy centre runs when a backtest strategy is
// started: buy and hold the first symbol of the strategy's universe over its
// period, from the generator's daily bars. Its results go where the data
// centre keeps backtest results (summary, returns, daily P/L, orders,
// positions), so every reader sees a complete, consistent run.

#include <string>
#include <vector>

#include "sandbox/core/sandbox_state.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"
#include "zov/result.h"

namespace sandbox {

struct ServiceBacktestSummary {
  std::string symbol;
  int trade_days = 0;
  double profit = 0;
};

// Where the run's log lines go (level, text); the centre stores and pushes them.
using BacktestLogSink = std::function<void(int level, const std::string& text)>;

zov::Result<ServiceBacktestSummary> RunServiceBacktest(SandboxState& state, const DemoData& demo,
                                                       const TickGenerator& generator,
                                                       const StrategyRecord& strategy,
                                                       const BacktestLogSink& log);

}  // namespace sandbox

namespace sandbox {

// The stand-in of a stock-selection run: the demo A-shares whose last daily
// close (before today) is above their 20-day mean, at most 20, in the demo
// list's order.
std::vector<std::string> RunStandInSelection(const SandboxState& state, const DemoData& demo,
                                             const TickGenerator& generator);

}  // namespace sandbox
