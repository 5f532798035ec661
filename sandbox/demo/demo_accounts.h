#pragma once
// The demo user's trade investors (one per gateway kind) and strategies (one
// or more of every run type) from data/demo_accounts.json, put into the
// shared state when a sandbox starts with them, so a first login sees filled
// lists: stored backtest reports and a few filled orders included.

#include "sandbox/core/sandbox_state.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"
#include "zov/result.h"

namespace sandbox {

zov::Status SeedDemoAccounts(SandboxState& state, const DemoData& demo, const TickGenerator& generator,
                             const std::string& data_dir);

}  // namespace sandbox
