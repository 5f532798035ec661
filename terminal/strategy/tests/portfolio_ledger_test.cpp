/*
 * Checks how an account snapshot from authorisation becomes the state of a strategy portfolio:
 * cash, P/L, orders, positions and lots. The ledger tests bind a ledger to a portfolio, hand it a
 * snapshot and read the portfolio's fields afterwards. Given a job queue, the ledger only posts
 * the work; without one the portfolio is already filled when ReplaceFromAuthorisation returns.
 * Pricing and closing trades then run on the loaded state. The last-price, lot and close steps
 * therefore depend on the load before them. A separate test drives the history preload host
 * through the process-wide StrategyContext.
 */
#include "strategy/portfolio_ledger.h"

#include <gtest/gtest.h>

#include "net/market_records.h"
#include "strategy/history_preload_host.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_portfolio.h"
#include "strategy_test_support.h"
#include "zov/testing/log_capture.h"

using quorvel::net::StrategyAuthSnapshot;

namespace quorvel::strategy {
namespace {

StrategyAuthSnapshot Snapshot() {
  StrategyAuthSnapshot snapshot;
  snapshot.strategy_id = 5;
  snapshot.max_orderid = 40;
  snapshot.balance.init_cash = 1e6;
  snapshot.balance.balance = 9e5;
  snapshot.balance.prev_balance = 1.01e6;
  // A tenth of the contract value 10 x 3500 x 10 = 350000, so the check on positions_value shows
  // that it carries the margin and not the full value.
  snapshot.balance.margin = 35000;
  snapshot.balance.close_pl = 1200;
  snapshot.balance.commission = 30;
  auto order = std::make_shared<::Py_StrategyOrder>();
  order->orderid = 40;
  order->strategy_id = 5;
  order->symbol = "rb2501";
  order->openclose = "O";
  order->buysell = 0;
  order->qty = 10;
  order->price = 3500;
  order->trade_price = 3500;
  order->traded_qty = 10;
  order->status = 3;
  snapshot.orders.push_back(order);
  T_Position position;
  position.symbol = "rb2501";
  // A position row marks its side with 66 where the order above uses 0; both are read back as
  // long.
  position.buysell = 66;
  position.multiplier = 10;
  position.volume = 10;
  // Frozen lots still count as held but cannot be sold: 10 - 2 leaves the 8 expected in
  // long_sellable.
  position.freeze_volume = 2;
  position.avg_price = 3500;
  position.used_margin = 35000;
  snapshot.positions.push_back(position);
  return snapshot;
}

TEST(PortfolioLedger, AuthorisationReplacesTheAccount) {
  StrategyPortfolio portfolio;
  portfolio.SetTradeLineStream(nullptr);
  portfolio.set_starting_cash(5e6);
  double price = 10;
  portfolio.GetPosition("sh600000")->multiplier = 1;
  ASSERT_TRUE(portfolio.OrderShares(0, "sh600000", price, 100));  // replaced below

  std::vector<std::function<void()>> queued;
  // The vector stands in for the owner's thread: a job is kept, not run, so the portfolio can be
  // read before and after it. The lambda holds the vector by reference, so the vector is declared
  // first and outlives the ledger.
  PortfolioLedger ledger(portfolio,
                         [&queued](std::function<void()> job) { queued.push_back(std::move(job)); });
  ledger.ReplaceFromAuthorisation(Snapshot());
  EXPECT_EQ(portfolio.starting_cash, 5e6);  // nothing happens off the owner's thread
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();

  EXPECT_EQ(portfolio.starting_cash, 1e6);
  EXPECT_EQ(portfolio.available_cash, 9e5);
  EXPECT_EQ(portfolio.prev_balance, 1.01e6);
  // With no closed trades in the snapshot, the account's whole closed P/L goes into the base, and
  // base and total agree at 1200.
  EXPECT_EQ(portfolio.base_close_pnl, 1200);
  EXPECT_EQ(portfolio.close_pnl, 1200);
  EXPECT_EQ(portfolio.commission, 30);
  EXPECT_EQ(portfolio.positions_value, 35000);
  EXPECT_EQ(portfolio.last_order_id, 40);
  ASSERT_EQ(portfolio.orders.size(), 1u);
  EXPECT_EQ(portfolio.order_map.at(40)->traded_qty, 10);
  const PositionPtr pos = portfolio.GetPosition("rb2501");
  EXPECT_EQ(pos->long_qty, 10);
  EXPECT_EQ(pos->long_sellable, 8);
  EXPECT_EQ(pos->multiplier, 10);
  // The snapshot does not mention this stock, so the 100 shares bought before must be gone, lots
  // included.
  EXPECT_EQ(portfolio.GetPosition("sh600000")->long_qty, 0);
  EXPECT_TRUE(portfolio.GetPosition("sh600000")->long_lots.empty());

  // A second authorisation replaces the first rather than adding to it.
  ledger.ReplaceFromAuthorisation(Snapshot());
  // The first job stays in the vector after it ran, hence two entries and index 1 for the new one.
  ASSERT_EQ(queued.size(), 2u);
  queued[1]();
  // Adding up would give 2 orders, 20 lots and a closed P/L of 2400.
  EXPECT_EQ(portfolio.orders.size(), 1u);
  EXPECT_EQ(portfolio.GetPosition("rb2501")->long_qty, 10);
  EXPECT_EQ(portfolio.close_pnl, 1200);
}

TEST(PortfolioLedger, OpenProfitWaitsForAPrice) {
  StrategyPortfolio portfolio;
  // No job queue here, so the snapshot is applied before the call returns.
  PortfolioLedger ledger(portfolio);
  ledger.ReplaceFromAuthorisation(Snapshot());
  // No quote yet: the open P/L is unknown, not minus the whole cost.
  EXPECT_EQ(portfolio.open_pnl, 0);
  // Equals init_cash plus an open P/L of 0; the balance of 9e5 is not the base of the total.
  EXPECT_EQ(portfolio.total_value, 1e6);

  T_TickData tick;
  tick.symbol = "rb2501";
  tick.price = 3510;
  portfolio.UpdateLastPrice(tick);
  portfolio.RecalcTotals();
  EXPECT_DOUBLE_EQ(portfolio.open_pnl, 10 * 10 * 10);  // (3510 - 3500) x 10 lots x multiplier 10
  EXPECT_DOUBLE_EQ(portfolio.total_value, 1e6 + 1000);
  // The percentage of the total that is not cash: 100 - 900000 / 1001000 x 100, about 10.09.
  EXPECT_NEAR(portfolio.position, 100 - 9e5 / 1001000 * 100, 1e-9);
}

TEST(HistoryPreloadHost, ReadsTheContextAndFillsTheCache) {
  StrategyContext& context = StrategyContext::Instance();
  StrategyRunParams params;
  params.run_mode = kRunModeLocalBacktest;
  params.start_date = "20241202";
  // Zero stands for no choice, and the host answers with 30 days below.
  params.history_days = 0;
  context.Start(EngineHandles{}, params, nullptr);
  context.SetUniverse({"rb2501", "sh600000"});
  KLineCache cache;
  HistoryPreloadHost host(context, cache, "127.0.0.1:1");
  EXPECT_EQ(host.RunType(), 1);
  EXPECT_EQ(host.BacktestStartDay(), "20241202");
  EXPECT_EQ(host.LookbackDays(), 30);
  EXPECT_EQ(host.Universe().size(), 2u);
  EXPECT_FALSE(host.StopRequested());

  ::stKLineData bar;
  // A bar from before the start date of 2 December, as preloaded history would be.
  bar.timestamp = quorvel::strategy::testing::Wall(2024, 11, 29, 15, 0, 0);
  bar.close = 3500;
  bar.volume = 12;
  host.PutBars("rb2501", "1m", {bar});
  std::vector<stKLineData> bars;
  cache.GetBars("rb2501", "1m", bars);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].close, 3500);
  // Turnover was left unset and is not worked out from close and volume.
  EXPECT_EQ(bars[0].turnover, 0);
  // The context is one instance for the whole process, so its universe and run parameters are put
  // back for tests that follow.
  context.SetUniverse({});
  context.Start(EngineHandles{}, StrategyRunParams{}, nullptr);
}

}  // namespace
}  // namespace quorvel::strategy

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

Py_StrategyOrderPtr Holding(int32_t id, const std::string& symbol, int32_t buysell, int32_t qty, double price,
                            int64_t open_time) {
  auto lot = std::make_shared<::Py_StrategyOrder>();
  lot->orderid = id;
  lot->symbol = symbol;
  lot->openclose = "O";
  lot->buysell = buysell;
  lot->qty = qty;
  lot->price = price;
  // All of the lot is marked available whatever its open time; holding back what was bought today
  // is left to the ledger.
  lot->available_qty = lot->avl_sell_qty = lot->real_sell_qty = qty;
  lot->timestamp = open_time;
  return lot;
}

StrategyOpenCloseOrder ClosedPair(const std::string& symbol, int32_t side, double profit, double commission) {
  StrategyOpenCloseOrder pair;
  pair.symbol = symbol;
  pair.open_side = side;
  pair.open_qty = pair.close_qty = 1;
  pair.profit = profit;
  pair.commission = commission;
  return pair;
}

// A restarted live account keeps its lots and closed trades: lot and FIFO closes
// work on them and the closed P/L carries on from the account's.
TEST(PortfolioLedger, RestartedAccountKeepsLotsAndClosedTrades) {
  StrategyAuthSnapshot snapshot;
  snapshot.balance.init_cash = 1e6;
  snapshot.balance.balance = 8e5;
  // Matches the closed trades below: 200 - 50 = 150, and their commissions 10 + 5 = 15. Counting
  // both sources would double the figures.
  snapshot.balance.close_pl = 150;
  snapshot.balance.commission = 15;
  snapshot.max_orderid = 13;
  const int64_t yesterday = Wall(2024, 12, 2, 10, 0, 0);
  const int64_t today = Wall(2024, 12, 3, 9, 30, 0);
  snapshot.open_holdings = {
      Holding(11, "rb2501", 0, 2, 3500, yesterday), Holding(12, "rb2501", 0, 3, 3510, yesterday),
      Holding(13, "rb2501", 0, 1, 3520, today), Holding(7, "sh600000", 0, 100, 10, today)};
  snapshot.closed_trades = {ClosedPair("rb2501", 0, 200, 10), ClosedPair("rb2501", 1, -50, 5)};
  T_Position position;
  position.symbol = "rb2501";
  position.buysell = 66;
  position.multiplier = 10;
  // The sum of the three rb2501 lots, 2 + 3 + 1. The stock has a lot but no row on purpose.
  position.volume = 6;
  position.avg_price = 3510;
  position.used_margin = 6 * 3510 * 10;
  snapshot.positions.push_back(position);

  StrategyPortfolio portfolio;
  portfolio.SetTradeLineStream(nullptr);
  zov::testing::LogCapture log;
  // The fixed clock makes 3 December "today", which decides which lots were opened the same day.
  // The empty job queue again means the load runs at once.
  PortfolioLedger ledger(portfolio, {}, [] { return Wall(2024, 12, 3, 10, 0, 0); });
  ledger.ReplaceFromAuthorisation(snapshot);

  const PositionPtr rb = portfolio.GetPosition("rb2501");
  ASSERT_EQ(rb->long_lots.size(), 3u);
  EXPECT_EQ(rb->long_lots[0]->orderid, 11);
  EXPECT_EQ(rb->long_lots[2]->available_qty, 1);  // futures close the same day
  EXPECT_EQ(rb->closed_pairs.size(), 2u);
  // Side 0 feeds the long figure and side 1 the short one.
  EXPECT_DOUBLE_EQ(rb->long_close_pnl, 200);
  EXPECT_DOUBLE_EQ(rb->short_close_pnl, -50);
  EXPECT_DOUBLE_EQ(portfolio.close_pnl, 150);  // the account's figure, not counted twice
  EXPECT_DOUBLE_EQ(portfolio.commission, 15);
  EXPECT_EQ(rb->win_count, 1);
  EXPECT_EQ(rb->loss_count, 1);
  const PositionPtr stock = portfolio.GetPosition("sh600000");
  ASSERT_EQ(stock->long_lots.size(), 1u);
  EXPECT_EQ(stock->long_lots[0]->available_qty, 0);  // bought today: sellable tomorrow
  EXPECT_EQ(stock->long_qty, 100);                   // no position row: taken from its lots
  EXPECT_EQ(stock->long_sellable, 0);

  // Close the middle lot by its id, then two more oldest first.
  rb->last_price = 3600;
  double price = 3600;
  // Lot 12 is neither the oldest nor the newest, so a close that ignored the id would show in the
  // lots left. The new order's id follows max_orderid: 13 + 1 = 14.
  OrderPtr by_lot = portfolio.SellCloseLot(Wall(2024, 12, 3, 10, 1, 0), "rb2501", price, 3, 12);
  ASSERT_NE(by_lot, nullptr);
  EXPECT_EQ(by_lot->orderid, 14);
  // 200 carried over plus 3 x 90 x 10 = 2700 gives 2900.
  EXPECT_DOUBLE_EQ(rb->long_close_pnl, 200 + 3 * (3600 - 3510) * 10);
  // Lots 11 (2) and 13 (1) remain; oldest first, the 2 use up lot 11 and leave lot 13 untouched.
  OrderPtr fifo = portfolio.SellClose(Wall(2024, 12, 3, 10, 2, 0), "rb2501", price, 2);
  ASSERT_NE(fifo, nullptr);
  ASSERT_EQ(rb->long_lots.size(), 1u);
  EXPECT_EQ(rb->long_lots[0]->orderid, 13);
  EXPECT_EQ(rb->long_qty, 1);
  EXPECT_EQ(rb->closed_pairs.size(), 4u);
  // The base must hold only what the closed pairs do not account for. Long is 200 + 2700 + 2000 =
  // 4900 and short -50, so the total stands 4850 above the base.
  EXPECT_DOUBLE_EQ(portfolio.close_pnl - portfolio.base_close_pnl, rb->long_close_pnl + rb->short_close_pnl);
}

}  // namespace
}  // namespace quorvel::strategy
