// The books of one strategy account: what opening and closing fills do to
// cash, margin, positions and lots.

#include "sandbox/services/trading_center/strategy_account.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

datacenter::StrategyOrder Order(int order_id, int openclose, int buysell, int volume) {
  datacenter::StrategyOrder order;
  order.set_strategy_id(7);
  order.set_order_id(order_id);
  order.set_symbol("rb2505");
  order.set_openclose(openclose);
  order.set_buysell(buysell);
  order.set_volume(volume);
  return order;
}

TEST(StrategyAccountTest, RoundTripsBookProfitMarginAndCommission) {
  const ContractTerms futures{10, 0.1, 0.0001};
  struct Case {
    const char* name;
    int open_side;
    double open_price;
    double close_price;
    double profit;  // (close - open) x 2 lots x 10, signed by side
  };
  const Case cases[] = {
      {"long gains", 66, 3500, 3550, 1000},
      {"long loses", 66, 3500, 3480, -400},
      {"short gains", 83, 3500, 3450, 1000},
      {"short loses", 83, 3500, 3510, -200},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    StrategyRecords records;
    StrategyAccount account(records, 7, 100000, 1700000000);
    account.Fill(Order(2, 79, row.open_side, 2), 2, row.open_price, futures, 0, 0);
    const double margin = row.open_price * 2 * 10 * 0.1;
    const double open_fee = row.open_price * 2 * 10 * 0.0001;
    EXPECT_NEAR(account.balance().margin(), margin, 1e-6);
    EXPECT_NEAR(account.balance().balance(), 100000 - margin - open_fee, 1e-6);
    ASSERT_EQ(records.positions.size(), 1u);
    EXPECT_EQ(records.positions[0].buysell(), row.open_side);
    EXPECT_EQ(account.Closable("rb2505", row.open_side), 2);

    const int close_side = row.open_side == 66 ? 83 : 66;
    account.Fill(Order(3, 67, close_side, 2), 2, row.close_price, futures, 2, 0);
    const double close_fee = row.close_price * 2 * 10 * 0.0001;
    EXPECT_NEAR(account.balance().margin(), 0, 1e-6);
    EXPECT_NEAR(account.balance().close_pl(), row.profit, 1e-6);
    EXPECT_NEAR(account.balance().balance(), 100000 + row.profit - open_fee - close_fee, 0.011);
    EXPECT_NEAR(account.balance().equity(), account.balance().balance(), 1e-6);
    EXPECT_TRUE(records.positions.empty());
    ASSERT_EQ(records.holds.size(), 1u);
    EXPECT_EQ(records.holds[0].openclose(), 67);
    EXPECT_NEAR(records.holds[0].profit(), row.profit, 1e-6);
    // The day's P/L: the closed profit on the side that was held, both fees.
    ASSERT_EQ(records.daily_pl.size(), 1u);
    EXPECT_EQ(records.daily_pl[0].trade_day(), "2023-11-15");
    EXPECT_EQ(records.daily_pl[0].strategy_id(), 7);
    EXPECT_NEAR(records.daily_pl[0].long_pl(), row.open_side == 66 ? row.profit : 0, 1e-6);
    EXPECT_NEAR(records.daily_pl[0].short_pl(), row.open_side == 83 ? row.profit : 0, 1e-6);
    EXPECT_NEAR(records.daily_pl[0].commission(), open_fee + close_fee, 0.011);
  }
}

TEST(StrategyAccountTest, CloseTakesTheNamedLotFirstThenTheOldest) {
  const ContractTerms stock{1, 1.0, 0};
  StrategyRecords records;
  StrategyAccount account(records, 7, 100000, 1700000000);
  account.Fill(Order(2, 79, 66, 100), 100, 10.0, stock, 0, 0);
  account.Fill(Order(3, 79, 66, 100), 100, 12.0, stock, 0, 0);
  ASSERT_EQ(records.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(records.positions[0].avg_price(), 11.0);

  account.Fill(Order(4, 67, 83, 100), 100, 13.0, stock, 3, 0);  // closes the lot of order 3
  EXPECT_NEAR(account.balance().close_pl(), 100.0, 1e-9);
  EXPECT_EQ(records.holds[0].close_volume(), 0);
  EXPECT_EQ(records.holds[1].close_volume(), 100);

  account.FreezeVolume("rb2505", 66, 60);
  EXPECT_EQ(account.Closable("rb2505", 66), 40);
  account.Fill(Order(5, 67, 83, 60), 60, 9.0, stock, 0, 60);
  EXPECT_EQ(account.Closable("rb2505", 66), 40);
  EXPECT_EQ(records.positions[0].freeze_volume(), 0);
  EXPECT_NEAR(account.balance().close_pl(), 100.0 - 60.0, 1e-9);
}

TEST(StrategyAccountTest, FreezingMoreThanTheCashFails) {
  StrategyRecords records;
  StrategyAccount account(records, 7, 1000, 1700000000);
  EXPECT_FALSE(account.Freeze(1000.01));
  EXPECT_TRUE(account.Freeze(400));
  EXPECT_NEAR(account.balance().balance(), 600, 1e-9);
  EXPECT_NEAR(account.balance().equity(), 1000, 1e-9);
  account.Unfreeze(1000);  // never more than is frozen
  EXPECT_NEAR(account.balance().balance(), 1000, 1e-9);
  EXPECT_NEAR(account.balance().frozen(), 0, 1e-9);
}

}  // namespace
}  // namespace sandbox
