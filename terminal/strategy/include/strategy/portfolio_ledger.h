#pragma once
// Loads a live account, as the order client's authorisation delivers it,
// into a strategy portfolio: balances, order records, per-side quantities,
// the open lots (so lot and FIFO closes work after a restart) and the closed
// trade pairs. The portfolio belongs to its core's strategy thread, so the
// load runs through that thread's runner.

#include <cstdint>
#include <functional>

#include "net/strategy_ledger.h"

namespace quorvel::strategy {

class StrategyPortfolio;

// Replaces the portfolio's account with the snapshot's and recomputes the totals.
// `now_s` is the market wall clock (UTC+8 read as UTC, seconds): on a T+1 symbol
// a lot opened that day is not closable until the day-end release.
void ApplyAuthSnapshot(const quorvel::net::StrategyAuthSnapshot& snapshot, StrategyPortfolio& portfolio,
                       int64_t now_s);

class PortfolioLedger final : public quorvel::net::IStrategyLedger {
 public:
  using Runner = std::function<void(std::function<void()>)>;
  // `run_on_owner` runs a job on the portfolio's thread (inline when empty);
  // the portfolio must outlive the jobs.
  using WallClock = std::function<int64_t()>;  // market wall clock in seconds
  PortfolioLedger(StrategyPortfolio& portfolio, Runner run_on_owner = {}, WallClock now = {});

  void ReplaceFromAuthorisation(const quorvel::net::StrategyAuthSnapshot& snapshot) override;

 private:
  StrategyPortfolio& portfolio_;
  Runner run_on_owner_;
  WallClock now_;
};

}  // namespace quorvel::strategy
