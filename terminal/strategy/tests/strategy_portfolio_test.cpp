/*
 * Checks the StrategyPortfolio ledger with hand-computed numbers: opening and closing, margin,
 * commission, profit, the day change, refusals, totals, and the rows sent to the window. An order
 * returns an order object when it is booked and null when it is refused; a refusal leaves cash and
 * orders as they were and writes a log line. Prices are passed by reference because the ledger can
 * write back the price it used. The multiplier, the margin ratios and the next-day rule sit on the
 * position, so tests set them before the first order.
 */
#include "strategy/strategy_portfolio.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "strategy/window_poster.h"
#include "strategy_test_support.h"
#include "zov/time_text.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

class PortfolioTest : public ::testing::Test {
 protected:
  // Trade lines go into a string stream, so tests can compare the printed text. The 100000 of cash
  // is what the funds checks in the tests using portfolio_ work against.
  void SetUp() override {
    portfolio_.SetTradeLineStream(&trades_);
    portfolio_.strategy_id = 7;
    portfolio_.set_starting_cash(100000);
  }
  // A futures-style position: multiplier and margin ratio as given.
  PositionPtr Futures(const std::string& symbol, int32_t multiplier, double margin_ratio) {
    // GetPosition creates the entry for a valid symbol when it does not exist yet, so a test can
    // set the multiplier and margin ratios before the first order is checked against them.
    PositionPtr pos = portfolio_.GetPosition(symbol);
    pos->multiplier = multiplier;
    pos->long_margin_ratio = margin_ratio;
    pos->short_margin_ratio = margin_ratio;
    pos->name = "螺纹";
    return pos;
  }
  OrderPtr BuyOpen(const std::string& symbol, double price, int32_t qty) {
    // The price is this helper's own copy, so literals can be passed, but a price written back by
    // the ledger is lost. Tests that look at the written price call the portfolio directly.
    return portfolio_.BuyOpen(now_, symbol, price, qty);
  }

  StrategyPortfolio portfolio_;
  std::ostringstream trades_;
  int64_t now_ = Wall(2024, 12, 2, 10, 0, 0);
};

TEST_F(PortfolioTest, FifoCloseFinishesTheOldestLotFirst) {
  Futures("rb2501", 1, 1.0);
  ASSERT_TRUE(BuyOpen("rb2501", 10.0, 100));
  ASSERT_TRUE(BuyOpen("rb2501", 11.0, 200));
  const double cash_before = portfolio_.available_cash;
  // Drops the lines printed by the two opens, so the comparison at the end sees the close alone.
  trades_.str("");

  double price = 12.0;
  // Closing 150 uses up the first lot of 100 at 10 and takes 50 from the second at 11. The profit
  // is 100 x 2 + 50 x 1 = 250.
  const OrderPtr order = portfolio_.SellClose(now_, "rb2501", price, 150);
  ASSERT_TRUE(order);
  const PositionPtr pos = portfolio_.GetPosition("rb2501");
  EXPECT_EQ(order->real_sell_qty, 150);
  EXPECT_EQ(order->status, 3);
  EXPECT_EQ(order->openclose, "C");
  EXPECT_EQ(order->buysell, 1);
  // A futures close: max(5, 150 x 12 x multiplier 1 x 0.00025) and no stamp tax.
  const double commission = 5.0;
  EXPECT_NEAR(order->commission, commission, 1e-9);
  // The margin of the closed part comes back at its opening prices, 1000 + 550. With the profit of
  // 250 and less the commission of 5, cash rises by 1795.
  EXPECT_NEAR(portfolio_.available_cash - cash_before, 100 * 10.0 + 50 * 11.0 + 250 - commission, 1e-6);
  EXPECT_NEAR(pos->long_close_pnl, 250, 1e-9);
  ASSERT_EQ(pos->long_lots.size(), 1u);
  // The second lot has 200 - 50 = 150 left and carries the 50 of profit already made on it. As it
  // is the only lot still open, the average price becomes its own 11.
  EXPECT_EQ(pos->long_lots[0]->available_qty, 150);
  EXPECT_NEAR(pos->long_lots[0]->close_profit_loss, 50, 1e-9);
  EXPECT_EQ(pos->long_qty, 150);
  EXPECT_NEAR(pos->long_avg_price, 11.0, 1e-9);
  ASSERT_EQ(pos->closed_long_lots.size(), 1u);
  // Two lots were touched but only the finished one makes a pair. The order ids start at 1, so the
  // first open is order 1, and the close links name that order alone.
  ASSERT_EQ(pos->last_close_pairs.size(), 1u);
  EXPECT_EQ(pos->last_close_pairs[0]->open_order_id, 1);
  EXPECT_NEAR(pos->last_close_pairs[0]->profit, 200, 1e-9);
  EXPECT_EQ(portfolio_.close_links.at(order->orderid), std::vector<int32_t>{1});
  // Both parts, 200 and 50, closed with a profit, and the expected count is 2 although only one
  // lot was finished.
  EXPECT_EQ(pos->win_count, 2);

  const std::string dt = zov::FormatUtcDateTime(now_);
  EXPECT_EQ(trades_.str(), "\033[32m" + dt + " 螺纹[rb2501] 多平 12 150手\033[0m\n");
}

TEST_F(PortfolioTest, FifoCloseChecksTheWholeQuantityFirst) {
  quorvel::strategy::testing::LogCapture log;
  Futures("rb2501", 1, 1.0);
  ASSERT_TRUE(BuyOpen("rb2501", 10.0, 100));
  const double cash = portfolio_.available_cash;
  const int32_t last_id = portfolio_.last_order_id;
  // 150 is more than the 100 held, and 0 and -5 are no quantities to close. The oldest-first close
  // refuses such a request whole instead of filling what it can, so cash, holding and the last
  // order id must be the same after each attempt.
  for (const int32_t qty : {150, 0, -5}) {
    SCOPED_TRACE(qty);
    double price = 12.0;
    EXPECT_FALSE(portfolio_.SellClose(now_, "rb2501", price, qty));
    EXPECT_EQ(portfolio_.last_order_id, last_id);  // the id is given back
    EXPECT_EQ(portfolio_.available_cash, cash);
    EXPECT_EQ(portfolio_.GetPosition("rb2501")->long_qty, 100);
  }
  EXPECT_EQ(log.Count("可平仓数量不足: 持仓数量100"), 3u);
}

TEST_F(PortfolioTest, StockBuyWaitsForTheDayEndRelease) {
  quorvel::strategy::testing::LogCapture log;
  const PositionPtr pos = portfolio_.GetPosition("sh600000");
  pos->multiplier = 1;
  double price = 10.0;
  const OrderPtr buy = portfolio_.OrderShares(now_, "sh600000", price, 100);
  ASSERT_TRUE(buy);
  // A stock bought today cannot be sold today: the order is booked but nothing of it is sellable
  // yet.
  EXPECT_EQ(buy->avl_sell_qty, 0);
  EXPECT_EQ(buy->available_qty, 0);
  EXPECT_EQ(buy->exchange, "sh");
  EXPECT_EQ(pos->long_sellable, 0);

  // Same day: nothing closable, so nothing is booked and the log says why.
  price = 10.5;
  // A negative quantity is a sell. The refusal books no order, so the list still holds just the
  // buy.
  EXPECT_FALSE(portfolio_.OrderShares(now_, "sh600000", price, -100));
  EXPECT_TRUE(log.Contains("卖出未成交：sh600000 委托100股 可卖0股"));
  EXPECT_EQ(portfolio_.orders.size(), 1u);

  // The day change runs in this order: release the lots bought today, refresh the totals, then
  // start the new day. Afterwards the 100 shares are sellable and the list of today's lots is
  // empty.
  portfolio_.ReleaseNextDayLots();
  portfolio_.RecalcTotals();
  portfolio_.StartNextDay();
  EXPECT_EQ(pos->long_sellable, 100);
  EXPECT_TRUE(pos->today_lots.empty());
  const OrderPtr sell = portfolio_.OrderShares(now_ + 86400, "sh600000", price, -100);
  ASSERT_TRUE(sell);
  EXPECT_EQ(sell->real_sell_qty, 100);
  EXPECT_EQ(pos->long_qty, 0);
  // With the last share sold the average price goes back to 0, so nothing of the old holding is
  // left for the next buy.
  EXPECT_EQ(pos->long_avg_price, 0);
}

TEST_F(PortfolioTest, OrdersWithoutAPositivePriceAreRefused) {
  quorvel::strategy::testing::LogCapture log;
  Futures("rb2501", 10, 0.1);
  double price = 0;
  EXPECT_FALSE(portfolio_.BuyOpen(now_, "rb2501", price, 1));
  price = -1;
  EXPECT_FALSE(portfolio_.SellOpen(now_, "rb2501", price, 1));
  EXPECT_EQ(log.Count("没有有效价格"), 2u);
  EXPECT_TRUE(portfolio_.orders.empty());

  // A tick gives the position a last price. An order at price 0 is then booked at that price,
  // where the same kind of order was refused before the tick because there was nothing to fall
  // back on.
  T_TickData tick;
  tick.symbol = "rb2501";
  tick.price = 3500;
  portfolio_.MarkToMarket(tick);
  price = 0;
  const OrderPtr order = portfolio_.SellOpen(now_, "rb2501", price, 1);
  ASSERT_TRUE(order);
  EXPECT_EQ(price, 3500);  // the last price, written back
}

TEST_F(PortfolioTest, FundsCheckCountsMultiplierAndMarginLikeTheBooking) {
  struct Row {
    const char* name;
    int32_t multiplier;
    double margin_ratio;
    double cash;
    bool booked;
  };
  // 1 lot at 3000: value 30000 with multiplier 10; commission max(5, 7.5) = 7.5.
  const Row rows[] = {
      {"margin 10% fits", 10, 0.1, 3007.5, true},
      {"one cent short", 10, 0.1, 3007.49, false},
      {"ratio 0 holds the full value", 10, 0.0, 30007.5, true},
      {"ratio 0 short of the full value", 10, 0.0, 30000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StrategyPortfolio portfolio;
    portfolio.SetTradeLineStream(nullptr);
    // The cash in each row is the exact cost or just below it. At 10% margin the open needs 3000 +
    // 7.5 = 3007.5, so 3007.49 is refused. With ratio 0 the full 30000 is held, and cash of 30000
    // lacks the 7.5 of commission.
    portfolio.set_starting_cash(row.cash);
    const PositionPtr pos = portfolio.GetPosition("rb2501");
    pos->multiplier = row.multiplier;
    pos->long_margin_ratio = row.margin_ratio;
    double price = 3000;
    const OrderPtr order = portfolio.BuyOpen(now_, "rb2501", price, 1);
    EXPECT_EQ(static_cast<bool>(order), row.booked);
    // The small tolerance is for floating-point rounding. A booked row spends all its cash, so it
    // ends at zero and could come out a hair below.
    EXPECT_GE(portfolio.available_cash, -1e-6);
    if (order) {
      EXPECT_NEAR(portfolio.available_cash, 0, 1e-6);
    }
  }
}

// Futures closes pay no stamp tax and their commission follows the multiplier;
// a stock sell keeps the stock rule (rate on quantity x price, plus stamp tax).
TEST_F(PortfolioTest, CloseCommissionFollowsTheInstrumentKind) {
  struct Row {
    const char* name;
    bool futures;
    bool by_lot;
    double commission;  // of the closing order
    double pair_commission;
  };
  // 10 units at 3000, closed at 3100. Stock: max(5, 7.75) + 31 stamp tax.
  // Futures x10: max(5, 310000 x 0.00025) = 77.5; the pair adds the open's 75.
  const Row rows[] = {
      {"stock sell", false, false, 7.75 + 31.0, 7.5 + 7.75 + 31.0},
      {"futures close, oldest first", true, false, 77.5, 75.0 + 77.5},
      {"futures close of one lot", true, true, 77.5, 75.0 + 77.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StrategyPortfolio portfolio;
    portfolio.SetTradeLineStream(nullptr);
    portfolio.set_starting_cash(10'000'000);
    const PositionPtr pos = portfolio.GetPosition("rb2501");
    pos->multiplier = row.futures ? 10 : 1;
    // Turns off the next-day rule, so the position can be closed in the same session and the stock
    // row needs no day change.
    pos->t_plus_one = false;
    double price = 3000;
    // The symbol is the same in all rows. What separates stock from futures is the multiplier and
    // the call used: OrderShares for the stock, the open and close calls for futures.
    const OrderPtr open = row.futures ? portfolio.BuyOpen(now_, "rb2501", price, 10)
                                      : portfolio.OrderShares(now_, "rb2501", price, 10);
    ASSERT_TRUE(open);
    // Taken after the open, so the opening commission is already paid and does not count in the
    // cash change. It does count in the pair, which covers both ends of the trade.
    const double cash_before = portfolio.available_cash;
    price = 3100;
    const OrderPtr close = !row.futures ? portfolio.OrderShares(now_, "rb2501", price, -10)
                           : row.by_lot ? portfolio.SellCloseLot(now_, "rb2501", price, 10, open->orderid)
                                        : portfolio.SellClose(now_, "rb2501", price, 10);
    ASSERT_TRUE(close);
    EXPECT_NEAR(close->commission, row.commission, 1e-9);
    ASSERT_EQ(pos->closed_pairs.size(), 1u);
    EXPECT_NEAR(pos->closed_pairs.back()->commission, row.pair_commission, 1e-9);
    // For the futures rows 10 x 3000 x 10 = 300000 comes back plus a profit of 10000, less 77.5.
    // For the stock row it is 30000 plus 1000, less 38.75.
    const double margin_back = 10 * 3000.0 * pos->multiplier;  // ratio 0 holds the full value
    const double profit = 10 * 100.0 * pos->multiplier;
    EXPECT_NEAR(portfolio.available_cash - cash_before, margin_back + profit - row.commission, 1e-6);
  }
}

TEST_F(PortfolioTest, StockBuyFundsCheckUsesTheMultiplier) {
  const PositionPtr pos = portfolio_.GetPosition("sh600000");  // multiplier 100 until set from the universe
  portfolio_.set_starting_cash(50000);
  double price = 10.0;
  EXPECT_FALSE(portfolio_.OrderShares(now_, "sh600000", price, 100));  // 100 x 10 x 100 = 100000
  pos->multiplier = 1;
  EXPECT_TRUE(portfolio_.OrderShares(now_, "sh600000", price, 100));
  // Only the second order was charged: 100 x 10 = 1000 plus the minimum commission of 5, since
  // 0.025% of 1000 is just 0.25. The refused first order cost nothing.
  EXPECT_NEAR(portfolio_.available_cash, 50000 - 1000 - 5, 1e-9);
}

TEST_F(PortfolioTest, LotCloseChargesAndPrintsWhatItClosed) {
  Futures("rb2501", 1, 1.0);
  const OrderPtr lot = BuyOpen("rb2501", 10.0, 200);
  ASSERT_TRUE(lot);
  trades_.str("");
  double price = 12.0;
  // The close names the lot by the id of its opening order. It asks for 300 where the lot has 200,
  // and unlike the oldest-first close it fills what is there.
  const OrderPtr order = portfolio_.SellCloseLot(now_, "rb2501", price, 300, lot->orderid);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->qty, 300);
  EXPECT_EQ(order->real_sell_qty, 200);
  // Status 2 marks a close that was filled only in part, 200 of 300; a complete fill gives 3. The
  // asked quantity stays in qty and the filled one in real_sell_qty.
  EXPECT_EQ(order->status, 2);
  EXPECT_NEAR(order->commission, std::max(5.0, 200 * 12 * 0.00025), 1e-9);  // no stamp tax on futures
  const std::string dt = zov::FormatUtcDateTime(now_);
  EXPECT_EQ(trades_.str(), "\033[32m" + dt + " 螺纹[rb2501] 多平(LOT 开仓单=1) 12 200手\033[0m\n");

  quorvel::strategy::testing::LogCapture log;
  // The lot is used up, so a second close on the same id finds nothing. The next call tries the
  // short side with an id that was never given out; each side has its own log text.
  EXPECT_FALSE(portfolio_.SellCloseLot(now_, "rb2501", price, 10, lot->orderid));
  EXPECT_TRUE(log.Contains("LOT多平失败：开仓单=1 可平量不足或不存在 持仓=0"));
  EXPECT_FALSE(portfolio_.BuyCloseLot(now_, "rb2501", price, 10, 99));
  EXPECT_TRUE(log.Contains("LOT空平失败：开仓单=99 可平量不足或不存在 持仓=0"));
}

TEST_F(PortfolioTest, ShortSideOpensAndCloses) {
  Futures("rb2501", 10, 0.1);
  double price = 3500;
  ASSERT_TRUE(portfolio_.SellOpen(now_, "rb2501", price, 2));
  price = 3400;
  const OrderPtr close = portfolio_.BuyClose(now_, "rb2501", price, 2);
  ASSERT_TRUE(close);
  const PositionPtr pos = portfolio_.GetPosition("rb2501");
  // A short gains when the price falls: (3500 - 3400) x 2 lots x multiplier 10 = 2000.
  EXPECT_NEAR(pos->short_close_pnl, 2 * 100 * 10, 1e-9);
  EXPECT_EQ(pos->short_qty, 0);
  // buysell holds the direction of the order, not the side of the position, so closing a short is
  // a buy and gives 0.
  EXPECT_EQ(close->buysell, 0);
  EXPECT_EQ(pos->t_plus_one, false);
}

// Every order the ledger refuses says why in one line: the cash, the
// quantity, a value under a lot or over the cash, nothing to close.
TEST_F(PortfolioTest, EveryRefusalTellsWhy) {
  struct Row {
    const char* name;
    std::function<OrderPtr(StrategyPortfolio&, int64_t, double&)> order;
    const char* line;
  };
  const Row rows[] = {
      {"shares the cash cannot pay",
       [](auto& p, int64_t t, double& price) { return p.OrderShares(t, "sz000001", price, 100000); },
       "资金不足，已拒绝：sz000001 买入100000股"},
      {"lots the cash cannot pay",
       [](auto& p, int64_t t, double& price) { return p.OrderLots(t, "sz000001", price, 1000); },
       "资金不足，已拒绝：sz000001"},
      {"value under one lot",
       [](auto& p, int64_t t, double& price) { return p.OrderValue(t, "sz000001", price, 500); },
       "金额不足一手，已拒绝：sz000001"},
      {"value over the cash",
       [](auto& p, int64_t t, double& price) { return p.OrderValue(t, "sz000001", price, 1e18); },
       "委托金额超出可用资金，已拒绝：sz000001"},
      {"target value under one lot",
       [](auto& p, int64_t t, double& price) { return p.OrderTargetValue(t, "sz000001", price, 999); },
       "金额不足一手，已拒绝：sz000001"},
      {"percent under one lot",
       [](auto& p, int64_t t, double& price) { return p.OrderPercent(t, "sz000001", price, 0.00001); },
       "金额不足一手，已拒绝：sz000001"},
      {"zero shares",
       [](auto& p, int64_t t, double& price) { return p.OrderShares(t, "sz000001", price, 0); },
       "卖出未成交：sz000001"},
      {"futures open of no lots",
       [](auto& p, int64_t t, double& price) { return p.BuyOpen(t, "rb2501", price, 0); },
       "开仓数量无效：rb2501"},
      {"futures open the cash cannot pay",
       [](auto& p, int64_t t, double& price) { return p.SellOpen(t, "rb2501", price, 100000); }, "资金不足"},
      {"close with nothing held",
       [](auto& p, int64_t t, double& price) { return p.SellClose(t, "rb2501", price, 1); },
       "可平仓数量不足"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StrategyPortfolio portfolio;
    portfolio.SetTradeLineStream(nullptr);
    portfolio.set_starting_cash(100000);
    portfolio.GetPosition("sz000001")->multiplier = 1;
    portfolio.GetPosition("rb2501")->multiplier = 10;
    // Brings the account value in line with the cash just set. The percent row needs it: 0.00001
    // of 100000 is 1, far below the 1000 that one lot of 100 shares costs at price 10.
    portfolio.RecalcTotals();
    quorvel::strategy::testing::LogCapture log;
    // Set again for each row, because an order takes the price by reference and may change it.
    double price = 10;
    EXPECT_FALSE(row.order(portfolio, now_, price));
    EXPECT_TRUE(log.Contains(row.line)) << log.text();
    EXPECT_TRUE(portfolio.orders.empty());
    EXPECT_EQ(portfolio.available_cash, 100000);
  }
}

// Quantities past what the ledger counts are refused before anything is booked,
// never wrapped into a negative holding that adds cash.
TEST_F(PortfolioTest, QuantitiesPastTheLedgerRangeAreRefused) {
  struct Row {
    const char* name;
    std::function<OrderPtr(StrategyPortfolio&, int64_t, double&)> order;
  };
  // The rows reach the limit in different ways. 30,000,000 lots are 3,000,000,000 shares, more
  // than an int32 holds; INT32_MIN has no positive counterpart in that type; 2,000,000,000 shares
  // would fit the type and are refused all the same. In the last row the value goes out of range:
  // 999,999,999 x 10 x multiplier 1,000,000 is about 1e16.
  const Row rows[] = {
      {"30,000,000 lots",
       [](auto& p, int64_t t, double& price) { return p.OrderLots(t, "sz000001", price, 30000000); }},
      {"most negative lots",
       [](auto& p, int64_t t, double& price) { return p.OrderLots(t, "sz000001", price, INT32_MIN); }},
      {"most negative shares",
       [](auto& p, int64_t t, double& price) { return p.OrderShares(t, "sz000001", price, INT32_MIN); }},
      {"shares past the range",
       [](auto& p, int64_t t, double& price) { return p.OrderShares(t, "sz000001", price, 2000000000); }},
      {"value of 1e18",
       [](auto& p, int64_t t, double& price) { return p.OrderValue(t, "sz000001", price, -1e18); }},
      {"percent of a huge account",
       [](auto& p, int64_t t, double& price) { return p.OrderPercent(t, "sz000001", price, -1e12); }},
      {"futures open past the range",
       [](auto& p, int64_t t, double& price) { return p.BuyOpen(t, "rb2501", price, INT32_MIN); }},
      {"futures open whose value overflows",
       [](auto& p, int64_t t, double& price) { return p.SellOpen(t, "rb2501", price, 999999999); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StrategyPortfolio portfolio;
    portfolio.SetTradeLineStream(nullptr);
    portfolio.set_starting_cash(1e30);  // cash is never what stops these
    portfolio.GetPosition("sz000001")->multiplier = 1;
    portfolio.GetPosition("rb2501")->multiplier = 1000000;
    // Set directly, so the percent row works from a huge account value without calling
    // RecalcTotals.
    portfolio.total_value = 1e30;
    quorvel::strategy::testing::LogCapture log;
    double price = 10;
    EXPECT_FALSE(row.order(portfolio, now_, price));
    EXPECT_TRUE(log.Contains("超出可记账范围")) << log.text();
    EXPECT_TRUE(portfolio.orders.empty());
    // The last id is still 0: a refused order does not use up an order id.
    EXPECT_EQ(portfolio.last_order_id, 0);
    EXPECT_EQ(portfolio.available_cash, 1e30);
    EXPECT_EQ(portfolio.GetPosition("sz000001")->long_qty, 0);
  }
  // A side never grows past the range either.
  StrategyPortfolio portfolio;
  portfolio.SetTradeLineStream(nullptr);
  portfolio.set_starting_cash(1e30);
  portfolio.GetPosition("rb2501")->multiplier = 1;
  double price = 1;
  // 900,000,000 is accepted on its own, but another 200,000,000 would make 1,100,000,000. That
  // still fits an int32, so the limit on a side lies below what the type can hold, and it applies
  // to the sum, not just to the single order.
  ASSERT_TRUE(portfolio.BuyOpen(now_, "rb2501", price, 900000000));
  EXPECT_FALSE(portfolio.BuyOpen(now_, "rb2501", price, 200000000));
  EXPECT_EQ(portfolio.GetPosition("rb2501")->long_qty, 900000000);
}

// The value and percent orders, one table each, from the worked examples: they
// order the value or fraction given (no target), in whole lots of 100 shares,
// limited by the available cash; only OrderValue retries one lot fewer, and
// refuses a value above the cash rather than buying what the cash buys.
TEST(PortfolioValueOrders, EachFunctionsRules) {
  enum class Fn { kTargetValue, kPercent, kValue };
  struct Row {
    const char* name;
    Fn fn;
    double cash;
    int32_t held;          // closable shares of sz000001 at 10.0, bought before
    double amount;         // value, or fraction
    int32_t expected_qty;  // 0: refused
    bool expected_buy;
  };
  // The cash amounts are picked around the commission of 0.025%. 100 lots at 10 cost 100000 + 25,
  // exactly the 100025 given. With 50000 of cash, 50 lots need 50012.5: the target value order is
  // refused, while OrderValue drops to 49 lots, 49000 + 12.25, and buys 4900 shares. A sell of
  // 5050 is 505 shares, cut to 500.
  const Row rows[] = {
      {"target value: cash pays value and commission", Fn::kTargetValue, 100025, 0, 100000, 10000, true},
      {"target value: 50 lots and their commission do not fit", Fn::kTargetValue, 50000, 0, 100000, 0, true},
      {"target value below one lot", Fn::kTargetValue, 100000, 0, 999, 0, true},
      {"target value negative sells", Fn::kTargetValue, 100000, 1000, -3000, 300, false},
      {"percent of the account", Fn::kPercent, 100000, 0, 0.5, 5000, true},
      {"percent limited by cash, no retry", Fn::kPercent, 20000, 0, 1.0, 0, true},
      {"percent negative sells", Fn::kPercent, 100000, 2000, -0.1, 1000, false},
      {"percent below one lot", Fn::kPercent, 100000, 0, 0.0001, 0, true},
      {"value retries one lot fewer", Fn::kValue, 50000, 0, 50000, 4900, true},
      {"value above the cash is refused", Fn::kValue, 50000, 0, 100000, 0, true},
      {"value negative sells whole lots", Fn::kValue, 100000, 1000, -5050, 500, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StrategyPortfolio portfolio;
    portfolio.SetTradeLineStream(nullptr);
    const PositionPtr pos = portfolio.GetPosition("sz000001");
    pos->multiplier = 1;
    // Without the next-day rule the shares bought as the starting holding can be sold at once, as
    // the selling rows need.
    pos->t_plus_one = false;
    double price = 10;
    if (row.held > 0) {
      // The starting holding is bought with plenty of cash, so its cost does not limit it. The
      // row's own cash replaces what is left afterwards.
      portfolio.set_starting_cash(1e7);
      ASSERT_TRUE(portfolio.OrderShares(0, "sz000001", price, row.held));
    }
    portfolio.available_cash = row.cash;
    portfolio.RecalcTotals();
    // Has to come after RecalcTotals, which computes this field itself. Fixing it at 100000 makes
    // the percent rows independent of cash and holding: 1.0 asks for 100000 even when the cash is
    // 20000.
    portfolio.total_value = 100000;  // the account the percent is of
    OrderPtr order;
    switch (row.fn) {
      case Fn::kTargetValue:
        order = portfolio.OrderTargetValue(0, "sz000001", price, static_cast<int32_t>(row.amount));
        break;
      case Fn::kPercent:
        order = portfolio.OrderPercent(0, "sz000001", price, row.amount);
        break;
      case Fn::kValue:
        order = portfolio.OrderValue(0, "sz000001", price, row.amount);
        break;
    }
    if (row.expected_qty == 0) {
      EXPECT_FALSE(order);
      continue;
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(order->qty, row.expected_qty);
    EXPECT_EQ(order->buysell, row.expected_buy ? 0 : 1);
    if (!row.expected_buy) {
      EXPECT_EQ(order->real_sell_qty, row.expected_qty);
    }
  }
}

TEST_F(PortfolioTest, ValueOrdersInWholeLots) {
  const PositionPtr pos = portfolio_.GetPosition("sz000001");
  pos->multiplier = 1;
  pos->t_plus_one = false;
  double price = 10;
  // Ten lots are 1000 shares. The later sell of value 5000 at price 10 is 500 shares, or five
  // lots, and leaves 500.
  ASSERT_TRUE(portfolio_.OrderLots(now_, "sz000001", price, 10));
  EXPECT_EQ(pos->long_qty, 1000);
  const OrderPtr sell = portfolio_.OrderValue(now_, "sz000001", price, -5000);
  ASSERT_TRUE(sell);
  EXPECT_EQ(sell->qty, 500);
  EXPECT_EQ(pos->long_qty, 500);
  EXPECT_FALSE(portfolio_.OrderValue(now_, "sz000001", price, 500));  // less than one lot
  quorvel::strategy::testing::LogCapture log;
  // Zero is not positive and so counts as a sell; with nothing to sell it ends in the log line for
  // an unfilled sell.
  EXPECT_FALSE(portfolio_.OrderLots(now_, "sz000001", price, 0));  // a sell of nothing
  EXPECT_TRUE(log.Contains("卖出未成交"));
}

// Between ledger changes the totals come from the positions in the ledger
// alone; every mark of a sequence over a universe mostly never traded, with
// held, closed, short and zero-fee positions, must give RecalcTotals' bits.
TEST_F(PortfolioTest, MarksBetweenLedgerChangesGiveTheFullTotalsBitForBit) {
  // Adds sh610000 to sh610039 to the ledger. Only two of them are traded below; the rest are the
  // untraded positions that the short way to the totals may leave out.
  for (int idx = 0; idx < 40; ++idx)
    portfolio_.GetPosition("sh6" + std::to_string(10000 + idx))->multiplier = 1;
  Futures("rb2501", 10, 0.1);
  Futures("au2502", 100, 0.12);
  const PositionPtr free_fees = portfolio_.GetPosition("sz000001");
  free_fees->multiplier = 1;
  free_fees->t_plus_one = false;
  double price = 3500;
  ASSERT_TRUE(BuyOpen("rb2501", price, 3));
  price = 600.5;
  ASSERT_TRUE(portfolio_.SellOpen(now_, "au2502", price, 2));
  price = 10;
  ASSERT_TRUE(portfolio_.OrderShares(now_, "sh610003", price, 300));
  ASSERT_TRUE(portfolio_.OrderShares(now_, "sh610007", price, 100));
  price = 10.5;
  // Assigning inside the call sets the variable and passes that same variable by reference, so the
  // order sees 3512 and not the value from the line above.
  ASSERT_TRUE(portfolio_.SellClose(now_, "rb2501", price = 3512, 1));
  ASSERT_TRUE(portfolio_.BuyClose(now_, "au2502", price = 598.25, 2));  // closed: its P/L and fees stay
  // Makes the shares bought above sellable. Without it the sell of sh610007 that follows would
  // find nothing to close.
  portfolio_.ReleaseNextDayLots();
  ASSERT_TRUE(portfolio_.OrderShares(now_, "sh610007", price = 10.25, -100));

  // Eight doubles in a row leave no padding, so comparing the memory of two of these compares the
  // values and nothing else.
  struct Totals {
    double total_value, positions_value, open_pnl, close_pnl, commission, position, long_open, short_closed;
  };
  auto totals = [&](bool full) {
    const double position = full ? portfolio_.RecalcTotals() : portfolio_.RemarkTotals();
    return Totals{portfolio_.total_value,
                  portfolio_.positions_value,
                  portfolio_.open_pnl,
                  portfolio_.close_pnl,
                  portfolio_.commission,
                  position,
                  portfolio_.GetPosition("rb2501")->long_open_pnl,
                  portfolio_.GetPosition("au2502")->short_close_pnl};
  };
  // The marks mix the cases: a long that is still open, a short that is fully closed, held stocks
  // and symbols that were never traded.
  const struct Mark {
    const char* symbol;
    double price;
  } marks[] = {{"rb2501", 3498},   {"sh610001", 11.2}, {"au2502", 601.25}, {"sh610003", 9.87},
               {"sh610039", 0.01}, {"rb2501", 3521.5}, {"sz000001", 8.8},  {"au2502", 599.75}};
  for (const Mark& mark : marks) {
    SCOPED_TRACE(mark.symbol);
    T_TickData tick;
    tick.symbol = mark.symbol;
    tick.price = static_cast<float>(mark.price);
    tick.timestamp = now_ * 1000;
    portfolio_.MarkToMarket(tick);
    // The short way has to run first. RecalcTotals writes the same fields, so in the other order
    // it would already have put the right values there and cover up a wrong result.
    const Totals light = totals(false);
    const Totals full = totals(true);
    // Compared byte by byte, so a difference in the last bit counts. Adding the same numbers in
    // another order can already cause one.
    EXPECT_EQ(std::memcmp(&light, &full, sizeof light), 0)
        << light.total_value << " against " << full.total_value << ", open " << light.open_pnl << " against "
        << full.open_pnl;
  }
}

TEST_F(PortfolioTest, TotalsAndRatiosWithoutAnAccountValue) {
  // With no cash and no positions the account value is 0, and the ratios divide by it. They must
  // come out as 0, not as NaN, and a hold row can still be made for a symbol without a holding.
  StrategyPortfolio empty;
  EXPECT_EQ(empty.RecalcTotals(), 0);
  EXPECT_FALSE(std::isnan(empty.position));
  const PortfolioSummary summary = empty.MakeSummary(3);
  EXPECT_EQ(summary.return_pct, 0);
  EXPECT_EQ(summary.trading_days, 3);
  const auto row = empty.MakeLongHoldRow("rb2501");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->position, 0);
}

TEST_F(PortfolioTest, MarksTrackExtremesAndHoldRows) {
  Futures("rb2501", 10, 1.0);
  ASSERT_TRUE(BuyOpen("rb2501", 100, 2));
  double price = 100;
  ASSERT_TRUE(portfolio_.SellOpen(now_, "rb2501", price, 1));
  T_TickData tick;
  tick.symbol = "rb2501";
  // The long side has 2 lots from 100 with multiplier 10, so the marks give +100, -100 and +20.
  // The single short lot loses 50 at 105, its worst point. The extremes stay when the price comes
  // back, while the open profit follows the last mark.
  for (const float p : {105.f, 95.f, 101.f}) {
    tick.price = p;
    portfolio_.MarkToMarket(tick);
  }
  const PositionPtr pos = portfolio_.GetPosition("rb2501");
  EXPECT_NEAR(pos->long_max_pnl, 100, 1e-9);
  EXPECT_NEAR(pos->long_min_pnl, -100, 1e-9);
  EXPECT_NEAR(pos->long_open_pnl, 20, 1e-9);
  EXPECT_EQ(pos->long_lots[0]->max_profit, 100);
  EXPECT_EQ(pos->short_lots[0]->max_loss, -50);

  portfolio_.RecalcTotals();
  std::vector<Position> rows;
  portfolio_.CollectHoldRows(rows);
  // One symbol held on both sides gives two rows, the long one (side 0) before the short one (side
  // 1).
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].side, 0);
  EXPECT_EQ(rows[1].side, 1);
  EXPECT_EQ(rows[0].total_qty, 2);

  std::vector<OpenHoldInfo> lots;
  portfolio_.ListOpenLots("", lots);
  ASSERT_EQ(lots.size(), 2u);
  EXPECT_EQ(lots[0].buysell, 0);
  // The short lot's margin is 100 x 1 lot x multiplier 10 x ratio 1.0 = 1000.
  EXPECT_NEAR(lots[1].open_margin, 1000, 1e-9);

  quorvel::strategy::testing::RecordingPoster window;
  PostPortfolioHolds(portfolio_, &window);
  PostPortfolioSummary(portfolio_, &window, 1);
  // Two hold rows, one for each side, and then the summary.
  ASSERT_EQ(window.size(), 3u);
  EXPECT_EQ(window.MessageAt(0), kMsgHoldRow);
  EXPECT_EQ(window.MessageAt(2), kMsgPortfolioSummary);
  PostPortfolioSummary(portfolio_, nullptr, 1);  // no window: nothing, no leak
}

TEST_F(PortfolioTest, ShortSymbolsMakeNoPosition) {
  quorvel::strategy::testing::LogCapture log;
  // A one-character symbol gives a null position and no entry in the list, so an order on it has
  // to cope with the null and return no order.
  EXPECT_FALSE(portfolio_.GetPosition("x"));
  double price = 10;
  EXPECT_FALSE(portfolio_.OrderShares(now_, "x", price, 100));
  EXPECT_TRUE(portfolio_.position_list.empty());
}

// Every path a tick or a hold-row request takes to a refused symbol: each
// one asked many times still gives one line per distinct symbol.
TEST_F(PortfolioTest, ARefusedSymbolIsLoggedOnceWhateverAsksForIt) {
  // Each entry wraps one way into the ledger behind the same signature, so one loop can put all of
  // them through the same checks.
  const std::vector<std::pair<const char*, std::function<void(StrategyPortfolio&, const std::string&)>>>
      lookups = {
          {"GetPosition", [](StrategyPortfolio& p, const std::string& s) { p.GetPosition(s); }},
          {"MarkToMarket",
           [](StrategyPortfolio& p, const std::string& s) {
             T_TickData tick;
             tick.symbol = s;
             tick.price = 10;
             p.MarkToMarket(tick);
           }},
          {"UpdateLastPrice",
           [](StrategyPortfolio& p, const std::string& s) {
             T_TickData tick;
             tick.symbol = s;
             tick.price = 10;
             p.UpdateLastPrice(tick);
           }},
          {"MakeLongHoldRow", [](StrategyPortfolio& p, const std::string& s) { p.MakeLongHoldRow(s); }},
          {"MakeShortHoldRow", [](StrategyPortfolio& p, const std::string& s) { p.MakeShortHoldRow(s); }},
          {"EnsurePositions", [](StrategyPortfolio& p, const std::string& s) { p.EnsurePositions({s}); }},
          {"SetPositionExchange",
           [](StrategyPortfolio& p, const std::string& s) { p.SetPositionExchange(s, "SHFE"); }},
      };
  for (const auto& [name, lookup] : lookups) {
    SCOPED_TRACE(name);
    // A new portfolio for each entry is needed: the symbols already reported are remembered per
    // portfolio. On a shared one, the second entry would find them known and log nothing.
    StrategyPortfolio portfolio;
    quorvel::strategy::testing::LogCapture log;
    for (int tick = 0; tick < 20; ++tick) {
      // Twenty rounds over three refused symbols are 60 lookups, and three lines are expected. The
      // exact texts below make sure it is one line for each symbol and not three for the same one.
      for (const char* symbol : {"y", "p", ""}) lookup(portfolio, symbol);
    }
    EXPECT_EQ(log.Count("无效的品种代码"), 3u) << log.text();
    EXPECT_EQ(log.Count("[error] 无效的品种代码: \"y\""), 1u);
    EXPECT_EQ(log.Count("[error] 无效的品种代码: \"p\""), 1u);
    EXPECT_EQ(log.Count("[error] 无效的品种代码: \"\""), 1u);
    EXPECT_TRUE(portfolio.position_list.empty());
    lookup(portfolio, "rb2501");  // a real symbol is still served, silently
    EXPECT_EQ(log.Count("无效的品种代码"), 3u);
  }
}

TEST(PortfolioText, DateTimeTextParsesAsUtc) {
  // Only the layout with a space between date and time is read. The placeholder \"--\", a T as
  // separator and empty text give 0, so a caller sees 0 for text that holds no time.
  EXPECT_EQ(ParseDateTimeText("2024-12-02 10:00:00"), Wall(2024, 12, 2, 10));
  EXPECT_EQ(ParseDateTimeText("--"), 0);
  EXPECT_EQ(ParseDateTimeText("2024-12-02T10:00:00"), 0);
  EXPECT_EQ(ParseDateTimeText(""), 0);
}

}  // namespace
}  // namespace quorvel::strategy
