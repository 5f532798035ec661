#include "strategy/portfolio_ledger.h"

#include "strategy/strategy_portfolio.h"

namespace quorvel::strategy {
namespace {

constexpr int32_t kWireBuy = 66;   // 'B'
constexpr int32_t kWireSell = 83;  // 'S'

void ClearSides(StkStrategyPosition& pos) {
  // Keeps what describes the instrument and its last price; drops the account.
  StkStrategyPosition fresh(pos.symbol);
  fresh.exchange = pos.exchange;
  fresh.name = pos.name;
  fresh.t_plus_one = pos.t_plus_one;
  fresh.multiplier = pos.multiplier;
  fresh.long_margin_ratio = pos.long_margin_ratio;
  fresh.short_margin_ratio = pos.short_margin_ratio;
  fresh.last_time = pos.last_time;
  fresh.last_price = pos.last_price;
  pos = std::move(fresh);
}

}  // namespace

void ApplyAuthSnapshot(const StrategyAuthSnapshot& snapshot, StrategyPortfolio& portfolio) {
  const AuthBalance& balance = snapshot.balance;
  portfolio.starting_cash = balance.init_cash;
  portfolio.available_cash = balance.balance;
  portfolio.prev_balance = balance.prev_balance;
  portfolio.prev_week_balance = balance.prev_week_balance;
  portfolio.prev_month_balance = balance.prev_month_balance;
  portfolio.positions_value = balance.margin;
  portfolio.close_pnl = portfolio.base_close_pnl = balance.close_pl;
  portfolio.commission = portfolio.base_commission = balance.commission;
  if (snapshot.max_orderid > portfolio.last_order_id) portfolio.last_order_id = snapshot.max_orderid;

  // The snapshot is the whole account: nothing of an earlier one stays.
  for (const auto& pos : portfolio.position_list) ClearSides(*pos);
  portfolio.orders.clear();
  portfolio.order_map.clear();
  portfolio.close_links.clear();

  for (const auto& source : snapshot.orders) {
    if (!source) continue;
    // The portfolio keeps its own copy: the snapshot came from another thread.
    auto order = std::make_shared<Py_StrategyOrder>(*source);
    order->openclose.assign(1, source->openclose == "O" ? 'O' : 'C');
    order->buysell = source->buysell == 0 ? 0 : 1;
    portfolio.orders.push_back(order);
    portfolio.order_map[order->orderid] = order;
    if (const PositionPtr pos = portfolio.GetPosition(order->symbol)) pos->order_ids.push_back(order->orderid);
  }
  for (const T_Position& reported : snapshot.positions) {
    const PositionPtr pos = portfolio.GetPosition(reported.symbol);
    if (!pos) continue;
    if (reported.multiplier > 0) pos->multiplier = reported.multiplier;
    const int32_t closable = reported.volume - reported.freeze_volume;
    if (reported.buysell == kWireBuy) {
      pos->long_qty = reported.volume;
      pos->long_sellable = closable;
      pos->long_avg_price = reported.avg_price;
      pos->long_margin = reported.used_margin;
    } else if (reported.buysell == kWireSell) {
      pos->short_qty = reported.volume;
      pos->short_sellable = closable;
      pos->short_avg_price = reported.avg_price;
      pos->short_margin = reported.used_margin;
    }
  }
  portfolio.RecalcTotals();
}

PortfolioLedger::PortfolioLedger(StrategyPortfolio& portfolio, Runner run_on_owner)
    : portfolio_(portfolio), run_on_owner_(std::move(run_on_owner)) {}

void PortfolioLedger::ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) {
  if (!run_on_owner_) {
    ApplyAuthSnapshot(snapshot, portfolio_);
    return;
  }
  StrategyPortfolio* portfolio = &portfolio_;
  run_on_owner_([snapshot, portfolio] { ApplyAuthSnapshot(snapshot, *portfolio); });
}

}  // namespace quorvel::strategy
