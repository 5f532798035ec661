/*
 * Copies the live portfolio into snapshots that script callbacks read, and puts that copy off
 * until it is needed. DeferMarked marks a context as waiting; the copy is then made by the first
 * of Portfolio, TakeDeferred or RefreshCurrent to reach it. Two file-wide pointers, which own
 * nothing, name the waiting context and the current one, and g_deferred must be set and cleared
 * together with that context's deferred_ flag.
 */
#include <cmath>

#include "pyapi/script_records.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_portfolio.h"

namespace quorvel::pyapi {

PortfolioSnapshot PortfolioSnapshot::Of(const strategy::StrategyPortfolio& portfolio) {
  PortfolioSnapshot out;
  out.starting_cash = portfolio.starting_cash;
  out.available_cash = portfolio.available_cash;
  out.opening_balance = portfolio.opening_balance;
  out.cash_locked = portfolio.cash_locked;
  out.total_value = portfolio.total_value;
  out.positions_value = portfolio.positions_value;
  out.open_pnl = portfolio.open_pnl;
  out.close_pnl = portfolio.close_pnl;
  out.commission = portfolio.commission;
  out.position = portfolio.position;
  out.prev_balance = portfolio.prev_balance;
  out.prev_week_balance = portfolio.prev_week_balance;
  out.prev_month_balance = portfolio.prev_month_balance;
  out.positions = portfolio.position_list;
  return out;
}

// Changes this snapshot only. With cash_locked set, just starting_cash moves; otherwise available
// cash and opening balance follow it.
void PortfolioSnapshot::InitStartingCash(double value) {
  starting_cash = value;
  if (!cash_locked) {
    available_cash = value;
    opening_balance = value;
  }
}

std::vector<strategy::Position> PortfolioSnapshot::PositionRows(bool long_side) const {
  std::vector<strategy::Position> rows;
  rows.reserve(positions.size());
  for (const strategy::PositionPtr& held : positions) {
    // Null entries are skipped, so there may be fewer rows than positions.
    if (!held) continue;
    const strategy::StkStrategyPosition& pos = *held;
    // The hold row's figures; a script's net P/L leaves the open P/L out.
    strategy::Position row = strategy::MakeSideRow(pos, long_side, total_value);
    row.net_pnl = row.close_pnl - row.commission;
    row.trade_count = long_side ? pos.long_open_count : pos.short_open_count;
    // Opens of both sides are added, as win_count is not split by side. With 3 long and 1 short
    // opens and 2 wins, both rows show 50 percent, while trade_count is 3 or 1.
    const double opens = static_cast<double>(pos.long_open_count) + pos.short_open_count;
    row.win_rate = opens > 0 ? pos.win_count / opens * 100 : 0;
    row.avg_profit = pos.win_count > 0 ? pos.win_total / pos.win_count : 0;
    row.avg_loss = pos.loss_count > 0 ? pos.loss_total / pos.loss_count : 0;
    // The average loss keeps its sign, but the ratio uses its size: wins averaging 100 against
    // losses averaging -50 give 2.
    row.profit_loss_rate = pos.win_count > 0 && pos.loss_count > 0 && row.avg_loss != 0
                               ? row.avg_profit / (std::abs(pos.loss_total) / pos.loss_count)
                               : 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// The one context whose portfolio waits to be copied: script callbacks run
// one at a time under the interpreter's lock.
ContextSnapshot* g_deferred = nullptr;
// The context of the callback that runs (or ran last), refreshed after its orders.
ContextSnapshot* g_current = nullptr;

}  // namespace

ContextSnapshot::ContextSnapshot(const ContextSnapshot& other) : timestamp(other.timestamp) {
  // Settles the source's pending copy first, or the new object would receive its outdated
  // portfolio.
  const_cast<ContextSnapshot&>(other).Portfolio();
  portfolio_ = other.portfolio_;
}

ContextSnapshot& ContextSnapshot::operator=(const ContextSnapshot& other) {
  // Without this check, assigning a waiting context to itself would clear its flag and keep the
  // old figures.
  if (this == &other) return *this;
  if (g_deferred == this) g_deferred = nullptr;
  deferred_ = false;
  timestamp = other.timestamp;
  portfolio_ = const_cast<ContextSnapshot&>(other).Portfolio();
  return *this;
}

// Clears both pointers so that neither outlives the object.
ContextSnapshot::~ContextSnapshot() {
  if (g_deferred == this) g_deferred = nullptr;
  if (g_current == this) g_current = nullptr;
}

void ContextSnapshot::CopyPortfolio() {
  // Resets first, so a missing portfolio leaves default values, not old ones.
  portfolio_ = PortfolioSnapshot{};
  if (const strategy::StrategyPortfolio* portfolio = strategy::StrategyContext::Instance().Portfolio())
    portfolio_ = PortfolioSnapshot::Of(*portfolio);
}

ContextSnapshot ContextSnapshot::Take() {
  ContextSnapshot out;
  out.timestamp = strategy::StrategyContext::Instance().Timestamp();
  out.CopyPortfolio();
  return out;
}

ContextSnapshot ContextSnapshot::TakeMarked() {
  if (strategy::StrategyPortfolio* portfolio = strategy::StrategyContext::Instance().Portfolio())
    portfolio->RemarkTotals();
  return Take();
}

void ContextSnapshot::DeferMarked() {
  if (g_deferred == this) g_deferred = nullptr;
  // Another waiting context must get its copy before RemarkTotals changes the totals it should
  // show.
  TakeDeferred();
  // The totals are recomputed now, as TakeMarked does: the ledger changes
  // exactly as it did with a copy per callback.
  if (strategy::StrategyPortfolio* portfolio = strategy::StrategyContext::Instance().Portfolio())
    portfolio->RemarkTotals();
  timestamp = strategy::StrategyContext::Instance().Timestamp();
  deferred_ = true;
  g_deferred = this;
  g_current = this;
}

// Copies at once without remarking the totals, and leaves the timestamp alone.
void ContextSnapshot::RefreshCurrent() {
  if (g_current == nullptr) return;
  if (g_deferred == g_current) g_deferred = nullptr;
  g_current->deferred_ = false;
  g_current->CopyPortfolio();
}

void ContextSnapshot::TakeDeferred() {
  if (g_deferred == nullptr) return;
  ContextSnapshot* waiting = g_deferred;
  g_deferred = nullptr;
  waiting->deferred_ = false;
  waiting->CopyPortfolio();
}

// The first read of a waiting context makes the copy; later reads return the same one.
PortfolioSnapshot& ContextSnapshot::Portfolio() {
  if (deferred_) {
    if (g_deferred == this) g_deferred = nullptr;
    deferred_ = false;
    CopyPortfolio();
  }
  return portfolio_;
}

}  // namespace quorvel::pyapi
