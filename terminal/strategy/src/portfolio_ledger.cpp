/*
 * Rebuilds a strategy portfolio from an account snapshot. PortfolioLedger takes the time and
 * applies the snapshot either directly or through a runner that executes it for the portfolio's
 * owner. Applying it resets the old account, then loads orders, open lots, closed pairs and
 * reported positions in that order, and recalculates the totals last. The later steps build on the
 * earlier ones, so the sequence matters.
 */
#include "strategy/portfolio_ledger.h"

#include <zov/time_text.h>

#include <algorithm>
#include <chrono>

#include "strategy/strategy_portfolio.h"

namespace quorvel::strategy {

using quorvel::net::AuthBalance;
using quorvel::net::StrategyAuthSnapshot;

namespace {

// Reported positions code their side with these letters, while orders, holdings and closed trades
// use 0 for a buy.
constexpr int32_t kWireBuy = 66;   // 'B'
constexpr int32_t kWireSell = 83;  // 'S'
constexpr int64_t kDaySeconds = 86400;

int64_t MarketNowSeconds() {
  const auto utc =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return zov::ExchangeWallSeconds(utc.count());
}

int64_t DayOf(int64_t seconds) {
  // Rounds down for negative times too, where plain division would round toward zero: -1 gives day
  // -1, as does -86400, and -86401 gives -2.
  return seconds >= 0 ? seconds / kDaySeconds : (seconds + 1) / kDaySeconds - 1;
}

// Only A-shares wait a day before a bought lot can be sold.
bool IsAShareSymbol(const std::string& symbol) {
  // Two market letters plus six digits make eight characters.
  if (symbol.size() != 8) return false;
  const std::string market = symbol.substr(0, 2);
  if (market != "sh" && market != "sz" && market != "bj") return false;
  return std::all_of(symbol.begin() + 2, symbol.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A loaded lot, ready for lot and FIFO closes.
void LoadOpenLot(StrategyPortfolio& portfolio, StkStrategyPosition& pos, const Py_StrategyOrder& source,
                 int64_t today) {
  // T+1 is only ever switched off here; for an A-share the position keeps the setting it had.
  if (!IsAShareSymbol(pos.symbol)) pos.t_plus_one = false;
  auto lot = std::make_shared<Py_StrategyOrder>(source);
  lot->openclose = "O";
  lot->buysell = source.buysell == 0 ? 0 : 1;
  // Only a long lot opened on the snapshot's day is held back. An older one, or a short, is
  // closable in full at once.
  const bool waits_for_release = pos.t_plus_one && lot->buysell == 0 && DayOf(lot->timestamp) == today;
  lot->avl_sell_qty = waits_for_release ? 0 : lot->qty;
  lot->available_qty = lot->avl_sell_qty;
  lot->real_sell_qty = lot->qty;
  (lot->buysell == 0 ? pos.long_lots : pos.short_lots).push_back(lot);
  (lot->buysell == 0 ? pos.long_marked : pos.short_marked) = {};
  if (waits_for_release) pos.today_lots.push_back(lot);
  // The opening record is the lot: the order list shows it once.
  auto known = portfolio.order_map.find(lot->orderid);
  // The order loop in ApplyAuthSnapshot runs first, so a lot whose record is already there must
  // not be added to the lists again.
  if (known == portfolio.order_map.end()) {
    portfolio.orders.push_back(lot);
    pos.order_ids.push_back(lot->orderid);
  } else {
    // Puts the lot object in the place of the earlier copy, so later closes of the lot show in the
    // order list as well.
    std::replace(portfolio.orders.begin(), portfolio.orders.end(), known->second, lot);
  }
  portfolio.order_map[lot->orderid] = lot;
}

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
  // Assigned into the existing object, so holders of its pointer keep a valid position. A new
  // instrument field must be copied above or it is lost with each snapshot.
  pos = std::move(fresh);
}

}  // namespace

void ApplyAuthSnapshot(const StrategyAuthSnapshot& snapshot, StrategyPortfolio& portfolio, int64_t now_s) {
  const AuthBalance& balance = snapshot.balance;
  portfolio.starting_cash = balance.init_cash;
  portfolio.available_cash = balance.balance;
  portfolio.prev_balance = balance.prev_balance;
  portfolio.prev_week_balance = balance.prev_week_balance;
  portfolio.prev_month_balance = balance.prev_month_balance;
  portfolio.positions_value = balance.margin;
  portfolio.close_pnl = portfolio.base_close_pnl = balance.close_pl;
  portfolio.commission = portfolio.base_commission = balance.commission;
  // Only ever raised, so numbers already given out locally are not used twice.
  if (snapshot.max_orderid > portfolio.last_order_id) portfolio.last_order_id = snapshot.max_orderid;

  // The snapshot is the whole account: nothing of an earlier one stays.
  for (const auto& pos : portfolio.position_list) ClearSides(*pos);
  portfolio.orders.clear();
  portfolio.order_map.clear();
  portfolio.close_links.clear();
  portfolio.close_open_times.clear();

  for (const auto& source : snapshot.orders) {
    if (!source) continue;
    // The portfolio keeps its own copy: the snapshot came from another thread.
    auto order = std::make_shared<Py_StrategyOrder>(*source);
    // Anything other than "O" becomes "C", so later code meets just two values.
    order->openclose.assign(1, source->openclose == "O" ? 'O' : 'C');
    order->buysell = source->buysell == 0 ? 0 : 1;
    portfolio.orders.push_back(order);
    portfolio.order_map[order->orderid] = order;
    if (const PositionPtr pos = portfolio.GetPosition(order->symbol))
      pos->order_ids.push_back(order->orderid);
  }
  const int64_t today = DayOf(now_s);
  for (const auto& holding : snapshot.open_holdings) {
    if (!holding) continue;
    if (const PositionPtr pos = portfolio.GetPosition(holding->symbol))
      LoadOpenLot(portfolio, *pos, *holding, today);
  }
  // Closed pairs: the side keeps its share of the account's closed P/L and
  // commission, so the totals stay the balance's while the rows show their own.
  for (const StrategyOpenCloseOrder& trade : snapshot.closed_trades) {
    const PositionPtr pos = portfolio.GetPosition(trade.symbol);
    if (!pos) continue;
    auto pair = std::make_shared<StrategyOpenCloseOrder>(trade);
    pos->closed_pairs.push_back(pair);
    const bool is_long = trade.open_side == 0;
    (is_long ? pos->long_close_pnl : pos->short_close_pnl) += trade.profit;
    (is_long ? pos->long_commission : pos->short_commission) += trade.commission;
    // With a closed P/L of 500 and trades of 300 and -100, the sides get 200 and the base keeps
    // 300, which again makes 500.
    portfolio.base_close_pnl -= trade.profit;
    portfolio.base_commission -= trade.commission;
    if (trade.profit > 1e-6) {
      pos->win_count += 1;
      pos->win_total += trade.profit;
    } else if (trade.profit < -1e-6) {
      pos->loss_count += 1;
      pos->loss_total += trade.profit;
    }
  }
  for (const T_Position& reported : snapshot.positions) {
    const PositionPtr pos = portfolio.GetPosition(reported.symbol);
    if (!pos) continue;
    // Set before the lot figures below are worked out, since they use it. A reported 0 leaves the
    // known multiplier alone.
    if (reported.multiplier > 0) pos->multiplier = reported.multiplier;
    // Frozen units are held but cannot be closed: 10 with 3 frozen leaves 7.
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
  // A side the positions did not report takes its figures from its lots.
  for (const auto& pos : portfolio.position_list) {
    for (const bool is_long : {true, false}) {
      const auto& lots = is_long ? pos->long_lots : pos->short_lots;
      int32_t& qty = is_long ? pos->long_qty : pos->short_qty;
      // qty is a reference and also the running sum, so it has to start at 0; a side with a
      // reported quantity is left as it is.
      if (lots.empty() || qty != 0) continue;
      const double m = pos->multiplier;
      const double r = EffectiveMarginRatio(is_long ? pos->long_margin_ratio : pos->short_margin_ratio);
      double margin = 0;
      int32_t sellable = 0;
      for (const auto& lot : lots) {
        qty += lot->qty;
        sellable += lot->avl_sell_qty;
        // Multiplier and ratio cancel out in the average: 1 unit at 3000 and 3 at 3100 give 12,300
        // / 4 = 3075.
        margin += lot->qty * lot->price * m * r;
      }
      (is_long ? pos->long_sellable : pos->short_sellable) = sellable;
      (is_long ? pos->long_margin : pos->short_margin) = margin;
      (is_long ? pos->long_avg_price : pos->short_avg_price) = qty > 0 ? margin / (qty * m * r) : 0;
    }
  }
  portfolio.RecalcTotals();
}

PortfolioLedger::PortfolioLedger(StrategyPortfolio& portfolio, Runner run_on_owner, WallClock now)
    : portfolio_(portfolio), run_on_owner_(std::move(run_on_owner)), now_(std::move(now)) {
  // An empty clock falls back to the market time, while a caller may supply its own.
  if (!now_) now_ = MarketNowSeconds;
}

void PortfolioLedger::ReplaceFromAuthorisation(const StrategyAuthSnapshot& snapshot) {
  // Read before queueing, so the day that decides on T+1 release is that of the call, not of the
  // later run.
  const int64_t now_s = now_();
  // Without a runner the change happens on the calling thread, before the function returns.
  if (!run_on_owner_) {
    ApplyAuthSnapshot(snapshot, portfolio_, now_s);
    return;
  }
  StrategyPortfolio* portfolio = &portfolio_;
  // Captures its own copy of the snapshot, as the caller's may be gone by then, and a portfolio
  // pointer in place of this. The ledger may end before the task runs, but the portfolio must not.
  run_on_owner_([snapshot, portfolio, now_s] { ApplyAuthSnapshot(snapshot, *portfolio, now_s); });
}

}  // namespace quorvel::strategy
