#pragma once
// Loads a live account, as the order client's authorisation delivers it,
// into a strategy portfolio: balances, order records and per-side
// quantities (without lots). The portfolio belongs to its core's strategy
// thread, so the load runs through that thread's runner.

#include <functional>

#include "net/strategy_ledger.h"

namespace quorvel::strategy {

class StrategyPortfolio;

// Replaces the portfolio's account with the snapshot's and recomputes the totals.
void ApplyAuthSnapshot(const StrategyAuthSnapshot& snapshot, StrategyPortfolio& portfolio);

class PortfolioLedger final : public IStrategyLedger {
 public:
  using Runner = std::function<void(std::function<void()>)>;
  // `run_on_owner` runs a job on the portfolio's thread (inline when empty);
  // the portfolio must outlive the jobs.
  PortfolioLedger(StrategyPortfolio& portfolio, Runner run_on_owner = {});

  void ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) override;

 private:
  StrategyPortfolio& portfolio_;
  Runner run_on_owner_;
};

}  // namespace quorvel::strategy
